# 32-bit ARM Linux (Debian's armhf: ARMv7 with VFPv3-D16), run under qemu.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TORUS_CROSS_TRIPLE arm-linux-gnueabihf)
set(TORUS_CROSS_MULTIARCH arm-linux-gnueabihf)
set(TORUS_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
