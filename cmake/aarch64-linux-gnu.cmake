# Cross build for Linux on 64-bit ARM with Debian's cross compilers (gcc-aarch64-linux-gnu,
# g++-aarch64-linux-gnu, libc6-dev-arm64-cross); the tests and programs run under qemu-user:
#   cmake --preset aarch64 && cmake --build --preset aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNQUIST_CROSS_PREFIX aarch64-linux-gnu)
set(TARNQUIST_CROSS_SYSROOT /usr/${TARNQUIST_CROSS_PREFIX})
set(CMAKE_C_COMPILER ${TARNQUIST_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARNQUIST_CROSS_PREFIX}-g++)

# Headers and libraries come from the cross sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH ${TARNQUIST_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the aarch64 programs under qemu-user, whose dynamic loader and
# C library come from the cross sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${TARNQUIST_CROSS_SYSROOT})
