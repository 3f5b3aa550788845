# 64-bit little-endian POWER Linux (Debian's ppc64el; its long double is a
# pair of doubles), run under qemu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TORUS_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TORUS_CROSS_MULTIARCH powerpc64le-linux-gnu)
set(TORUS_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
