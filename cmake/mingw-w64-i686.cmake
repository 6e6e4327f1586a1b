# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (posix threads):
# only the CSI client stand-in is built so (scripts/build-standin32.sh), to
# try the 64-bit driver with a 32-bit CSI client. ZV_WIN_DEPS names the
# prefix holding SQLite built for it.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZV_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
