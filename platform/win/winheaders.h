// The Windows API as the port layer hands it on. WinSock 2 comes before
// <windows.h>, which would otherwise declare the old WinSock 1 names that
// clash with it; the lean form keeps out what nothing here uses, and NOMINMAX
// keeps min and max from being macros that break std::min and std::max.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
