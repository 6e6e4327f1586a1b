# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads).
# ZV_WIN_DEPS names the prefix where scripts/windows-deps.sh installed
# wxWidgets, SQLite and GoogleTest built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")
# ctest runs the test programs through Wine's 64-bit loader itself: Debian's
# `wine` wrapper prefers the 32-bit loader once wine32:i386 is installed,
# and that one hands a 64-bit program to a separate process.
find_program(ZV_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(ZV_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()

# With the find-root modes ONLY, CMAKE_PREFIX_PATH does not reach the
# dependency prefixes; they have to be find roots.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{ZV_WIN_DEPS})
  set(ZV_WIN_DEPS "$ENV{ZV_WIN_DEPS}" CACHE PATH "Windows dependency prefix")
endif()
if(ZV_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZV_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
