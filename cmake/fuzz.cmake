# Fuzz targets. Each fuzz/fuzz_*.cpp defines LLVMFuzzerTestOneInput.
# With ZOL_FUZZ (clang) they are libFuzzer programs; otherwise they are
# linked with a replay driver that feeds them its seed files and a fixed
# stream of pseudo-random inputs, and that replay is a CTest entry (so the
# sanitizer build runs every target on every test run).
if(ZOL_FUZZ)
  # Coverage for the library code too, not only for the targets.
  target_compile_options(zolcore PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(zolpackcore PRIVATE -fsanitize=fuzzer-no-link)
  # No comparison tracing in the coders: their comparisons are on decoded
  # bits, model state and data bytes, never on input bytes the fuzzer could
  # copy into an input, and the tracing calls took half of a PPM or LZ run.
  # Edge coverage stays; the archive and text parsers keep the tracing.
  file(GLOB ZOL_CODER_SRC CONFIGURE_DEPENDS src/unpack/*.cpp src/crypt/*.cpp src/pack/*.cpp)
  set_property(SOURCE ${ZOL_CODER_SRC} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  # Fuzz-only shortcuts (a cheap key derivation) so each input runs in
  # milliseconds; never set in shipped builds.
  target_compile_definitions(zolcore PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()
if(NOT WIN32)
  file(GLOB ZOL_FUZZ_SRC CONFIGURE_DEPENDS fuzz/fuzz_*.cpp)
  foreach(src ${ZOL_FUZZ_SRC})
    get_filename_component(name ${src} NAME_WE)
    if(ZOL_FUZZ)
      add_executable(${name} ${src} fuzz/sanitizer_options.cpp)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${name} ${src} fuzz/replay_driver.cpp)
      add_test(NAME fuzz.${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
      set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600)
      if(name STREQUAL "fuzz_archive_roundtrip")
        # Each input writes and extracts an archive, encrypted ones with the
        # full key derivation here: its seeds and a few generated inputs.
        set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT ZOL_FUZZ_ITERATIONS=30)
      endif()
    endif()
    target_link_libraries(${name} PRIVATE zolpackcore)
  endforeach()
endif()
