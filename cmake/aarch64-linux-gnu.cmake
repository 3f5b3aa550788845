# 64-bit ARM Linux (Debian's arm64), run under qemu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TORUS_CROSS_TRIPLE aarch64-linux-gnu)
set(TORUS_CROSS_MULTIARCH aarch64-linux-gnu)
set(TORUS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
