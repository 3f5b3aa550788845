# Cross build for Linux on another processor with Debian's cross compiler
# TORUS_CROSS_TRIPLE-g++, included by the toolchain file of each processor.
# Libraries come from the multiarch folders of TORUS_CROSS_MULTIARCH (dpkg
# --add-architecture) or, for a processor Debian has no packages of here,
# from TORUS_CROSS_DEPS, which scripts/source_libs.sh builds from Debian's
# sources. Programs and tests run under qemu's user-mode emulator
# TORUS_CROSS_QEMU, or natively where none is named.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TORUS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TORUS_CROSS_TRIPLE}-g++)

if(TORUS_CROSS_MULTIARCH)
  set(CMAKE_LIBRARY_ARCHITECTURE ${TORUS_CROSS_MULTIARCH})
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TORUS_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
else()
  set(TORUS_CROSS_DEPS "" CACHE PATH "Prefix of the libraries built for the target")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORUS_CROSS_DEPS)
  set(CMAKE_FIND_ROOT_PATH /usr/${TORUS_CROSS_TRIPLE} ${TORUS_CROSS_DEPS})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(ENV{PKG_CONFIG_LIBDIR} "${TORUS_CROSS_DEPS}/lib/pkgconfig")
endif()

if(TORUS_CROSS_QEMU)
  find_program(TORUS_QEMU ${TORUS_CROSS_QEMU} REQUIRED)
  if(TORUS_CROSS_MULTIARCH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TORUS_QEMU})
  else()
    # The C library and its loader are the cross compiler's own.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TORUS_QEMU} -L /usr/${TORUS_CROSS_TRIPLE})
  endif()
endif()
