# 32-bit Windows: the build that reaches the card maker's 32-bit TRAVOSK.dll.
# Its programs and tests run under wine's 32-bit layer (cmake/Windows.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(HALVORIC_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)

# Floating point in SSE2 registers, as on x86_64: the x87 unit computes at
# extended precision and rounds a second time when storing, so numbers would
# print differently from the 64-bit build, and a load and store through it
# quiets a signalling NaN. SSE2 is what Windows 8 and later require anyway.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
