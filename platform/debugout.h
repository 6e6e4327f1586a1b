// Debugger output: standard error, unbuffered, byte for byte.
#pragma once

void OutputDebugStringA(const char* text);
