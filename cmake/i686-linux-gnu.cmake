# 32-bit x86 Linux as Debian builds it (i686: the x87 for doubles, no SSE2),
# run natively: an x86-64 kernel runs 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TORUS_CROSS_TRIPLE i686-linux-gnu)
set(TORUS_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
