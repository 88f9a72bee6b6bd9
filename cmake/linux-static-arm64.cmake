# The static Linux module for arm64 (aarch64), cross-compiled (see
# linux-static.cmake). Runs here through qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZOL_GNU_TRIPLE aarch64-linux-gnu)
set(ZOL_MUSL_TRIPLE aarch64-linux-musl)
# Everything optimised for size: at -O2 the decoders alone take about 12 KB
# more, past the 200 KiB the module must stay within.
set(ZOL_STATIC_HOT_SIZE ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-static.cmake)
find_program(ZOL_QEMU_AARCH64 qemu-aarch64)
if(ZOL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZOL_QEMU_AARCH64})
endif()
