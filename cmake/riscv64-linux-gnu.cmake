# 64-bit RISC-V Linux (RV64GC), run under qemu, with the libraries that
# scripts/source_libs.sh builds into TORUS_CROSS_DEPS.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TORUS_CROSS_TRIPLE riscv64-linux-gnu)
set(TORUS_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
