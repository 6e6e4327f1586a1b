// Debugger output (OutputDebugStringA). On Linux it goes to standard error,
// unbuffered, byte for byte.
#pragma once
#ifdef _WIN32
// Debugger output is the system's own.
#include "platform/win/winheaders.h"
#else
void OutputDebugStringA(const char* text);
#endif  // _WIN32
