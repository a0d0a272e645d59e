# 32-bit Windows: the build that reaches the card maker's 32-bit TRAVOSK.dll.
# Its programs and tests run under wine's 32-bit layer (cmake/Windows.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(HALVORIC_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
