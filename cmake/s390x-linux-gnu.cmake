# 64-bit IBM Z Linux (big-endian), run under qemu, with the libraries that
# scripts/source_libs.sh builds into TORUS_CROSS_DEPS.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TORUS_CROSS_TRIPLE s390x-linux-gnu)
set(TORUS_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
