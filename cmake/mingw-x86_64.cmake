# Cross toolchain for the 64-bit Windows extensions (.mexw64): Debian's
# mingw-w64 x86-64 compiler.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MOVEX_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
