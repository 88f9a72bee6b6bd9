# Shared part of the toolchains of the static Linux modules
# (linux-static-x86_64.cmake, linux-static-arm64.cmake): the compiler of the
# target with its own C++ headers, musl's C headers and C library in place of
# the system's, and a fully static link without a dynamic loader. Only the
# module is built (ZOL_STATIC_MODULE): it uses no part of the C++ library
# that needs the library's binary, and brings its own small runtime.
# Needs: musl-dev for the target architecture (Debian: musl-dev, or
# musl-dev:arm64 through multiarch) and the target's g++.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZOL_GNU_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZOL_GNU_TRIPLE}-g++)
set(ZOL_STATIC_MODULE ON CACHE BOOL "" FORCE)

set(ZOL_MUSL_LIB /usr/lib/${ZOL_MUSL_TRIPLE})
set(ZOL_MUSL_INCLUDE /usr/include/${ZOL_MUSL_TRIPLE})
if(NOT EXISTS ${ZOL_MUSL_LIB}/libc.a OR NOT EXISTS ${ZOL_MUSL_INCLUDE}/stdio.h)
  message(FATAL_ERROR "musl for ${ZOL_MUSL_TRIPLE} is missing (${ZOL_MUSL_LIB}/libc.a): ./dev.sh setup installs it")
endif()

# The compiler's C++ header folders, in its own order.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
  OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not run")
endif()
string(REGEX MATCH "#include <...> search starts here:\n(.*)End of search list" search "${search}")
string(REPLACE "\n" ";" search "${CMAKE_MATCH_1}")
set(cxx_includes "")
foreach(dir ${search})
  string(STRIP "${dir}" dir)
  if(dir MATCHES "/c\\+\\+/")
    string(APPEND cxx_includes " -isystem ${dir}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(part crtbeginT.o crtend.o libgcc.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${part} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(MAKE_C_IDENTIFIER ${part} id)
  set(ZOL_${id} ${path})
endforeach()

set(c_includes "-nostdinc -isystem ${ZOL_MUSL_INCLUDE} -isystem ${gcc_include}")
set(CMAKE_C_FLAGS_INIT "${c_includes} -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc ${cxx_includes} -isystem ${ZOL_MUSL_INCLUDE} -isystem ${gcc_include} -fno-pie -include ${CMAKE_CURRENT_LIST_DIR}/../src/runtime/musl_cxx.h")
set(start "-static -no-pie -nostdlib ${ZOL_MUSL_LIB}/crt1.o ${ZOL_MUSL_LIB}/crti.o ${ZOL_crtbeginT_o}")
set(end "-Wl,--start-group ${ZOL_MUSL_LIB}/libc.a ${ZOL_libgcc_a} -Wl,--end-group ${ZOL_crtend_o} ${ZOL_MUSL_LIB}/crtn.o")
set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_C_COMPILER> <FLAGS> <CMAKE_C_LINK_FLAGS> <LINK_FLAGS> ${start} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${end}")
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> ${start} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${end}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
