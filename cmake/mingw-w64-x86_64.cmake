# Cross build of the Windows program (x86-64) with mingw-w64 on Linux:
#   cmake --preset windows && cmake --build --preset windows
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNQUIST_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
