# The static Linux module for x86-64 (see linux-static.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZOL_GNU_TRIPLE x86_64-linux-gnu)
set(ZOL_MUSL_TRIPLE x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-static.cmake)
