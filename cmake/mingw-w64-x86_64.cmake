# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads).
# ZV_WIN_DEPS names the prefix where scripts/windows-deps.sh installed
# wxWidgets, SQLite and GoogleTest built for Windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZV_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# ctest runs the test programs through Wine's 64-bit loader itself: Debian's
# `wine` wrapper prefers the 32-bit loader once wine32:i386 is installed,
# and that one hands a 64-bit program to a separate process.
find_program(ZV_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(ZV_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
