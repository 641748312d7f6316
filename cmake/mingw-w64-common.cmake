# What the mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and
# TARNQUIST_MINGW_PREFIX (the compilers' prefix) and includes this.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TARNQUIST_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARNQUIST_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TARNQUIST_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw-w64 sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNQUIST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and libgcc are linked in, so that a program needs only the DLLs that every
# Windows installation has (cmake/windows.cmake does the same for the DLL).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
