# Cross toolchain for the 32-bit Windows extensions (.mexw32): Debian's
# mingw-w64 i686 compiler.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MOVEX_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
