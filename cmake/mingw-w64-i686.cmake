# Cross build of the Windows library for 32-bit processes (x86) with mingw-w64 on Linux:
#   cmake --preset windows32 && cmake --build --preset windows32
# The programs ship for x86-64 only; this tree gives the DLL that a 32-bit host process loads.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARNQUIST_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# SSE2, as x86-64 has it for its baseline and Windows 8 and later require it of every processor:
# the cipher's hardware path (src/scramble/x86_64) moves its blocks with SSE2 outside the
# functions that check for AES-NI first. GCC realigns the stack where SSE data needs it, since a
# 32-bit caller keeps it aligned to 4 bytes only.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
