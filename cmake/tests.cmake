# Unit tests (GoogleTest). Natively they link the distribution's GoogleTest;
# for Windows it is built from its sources with the cross compiler and the
# binaries run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
file(GLOB ZOL_TEST_SRC CONFIGURE_DEPENDS tests/*.cpp)
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZOL_GTEST gtest_main)
  target_compile_options(gtest PRIVATE -Wno-error)
  target_compile_options(gtest_main PRIVATE -Wno-error)
else()
  find_package(GTest REQUIRED)
  set(ZOL_GTEST GTest::gtest_main)
endif()

add_executable(zol_tests ${ZOL_TEST_SRC})
target_link_libraries(zol_tests PRIVATE zolpackcore ${ZOL_GTEST})
target_compile_definitions(zol_tests PRIVATE
  ZOL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZOL_BINARY_DIR="${CMAKE_BINARY_DIR}"
  ZOL_MODULE_DIRS="${ZOL_REL_DIR}|${ZOL_WIN32_DIR}|${ZOL_WIN_DIR}")
if(NOT WIN32)
  find_package(OpenSSL)
  find_package(ZLIB)
  if(OpenSSL_FOUND)
    target_link_libraries(zol_tests PRIVATE OpenSSL::Crypto)
    target_compile_definitions(zol_tests PRIVATE ZOL_HAVE_OPENSSL=1)
  endif()
  if(ZLIB_FOUND)
    target_link_libraries(zol_tests PRIVATE ZLIB::ZLIB)
    target_compile_definitions(zol_tests PRIVATE ZOL_HAVE_ZLIB=1)
  endif()
endif()

if(WIN32)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
  # One CTest entry per test suite would start Wine hundreds of times; the
  # whole binary is one entry, and GoogleTest's own output names each case.
  # One Wine prefix per build, made before the run (./dev.sh test).
  add_test(NAME win.unit COMMAND zol_tests)
  set_tests_properties(win.unit PROPERTIES TIMEOUT 1800
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
else()
  include(GoogleTest)
  gtest_discover_tests(zol_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZOL_BIN=${CMAKE_BINARY_DIR};ZOL_REL_DIR=${ZOL_REL_DIR};ZOL_WIN_DIR=${ZOL_WIN_DIR};ZOL_WIN32_DIR=${ZOL_WIN32_DIR}")
endif()

# End-to-end scripts: each tests/e2e/*.sh is one CTest entry. They get the
# tools of this build and, when given, the release and Windows modules.
file(GLOB ZOL_E2E CONFIGURE_DEPENDS tests/e2e/*.sh)
if(NOT WIN32)
  foreach(script ${ZOL_E2E})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e.${name} COMMAND bash ${script})
    set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77
      ENVIRONMENT "ZOL_SRC=${CMAKE_SOURCE_DIR};ZOL_BIN=${CMAKE_BINARY_DIR};ZOL_REL_DIR=${ZOL_REL_DIR};ZOL_WIN_DIR=${ZOL_WIN_DIR};ZOL_WIN32_DIR=${ZOL_WIN32_DIR}")
  endforeach()
endif()

# ---- Windows dialogs: test driver and resources (dialog tests) -------------
# The unit tests open the module's dialog templates, so they carry its
# resources; dialog_driver drives an installer's dialogs from another process
# (tests/e2e/win_dialogs.sh, tools/screenshots.sh).
if(WIN32)
  target_sources(zol_tests PRIVATE ${ZOL_MODULE_RC})
  add_executable(dialog_driver tests/win32/dialog_driver.cpp)
  target_link_libraries(dialog_driver PRIVATE user32 gdi32 comctl32)
endif()
# ---- end of the dialog tests block ----------------------------------------

# ---- test tools (built with the tests, never installed) ---------------------
# slow_archive writes installers whose extraction lasts long on any machine,
# for the flows that interrupt an extraction (tests/e2e).
if(NOT WIN32)
  add_executable(slow_archive tests/tools/slow_archive.cpp)
  target_link_libraries(slow_archive PRIVATE zolpackcore)
endif()
