# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (posix threads):
# only the CSI client stand-in is built so (scripts/build-standin32.sh), to
# try the 64-bit driver with a 32-bit CSI client. ZV_WIN_DEPS names the
# prefix holding SQLite built for it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_AR i686-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB i686-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
if(DEFINED ENV{ZV_WIN_DEPS})
  set(ZV_WIN_DEPS "$ENV{ZV_WIN_DEPS}" CACHE PATH "32-bit Windows dependency prefix")
endif()
if(ZV_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZV_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
