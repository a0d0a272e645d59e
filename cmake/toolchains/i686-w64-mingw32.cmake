# 32-bit Windows: the build that reaches the card maker's 32-bit TRAVOSK.dll.
# Its programs cannot run on this machine's kernel, so it has no emulator.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(HALVORIC_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
