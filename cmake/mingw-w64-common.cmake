# What the Windows toolchain files share; they set ZV_MINGW_TRIPLET (the
# compilers' prefix) first. ZV_WIN_DEPS names the prefix where the
# dependencies built for that Windows were installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# With the find-root modes ONLY, CMAKE_PREFIX_PATH does not reach the
# dependency prefixes; they have to be find roots.
set(CMAKE_FIND_ROOT_PATH /usr/${ZV_MINGW_TRIPLET})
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
