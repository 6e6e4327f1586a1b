// Formatting into the driver's fixed text buffers: printf-style, always
// terminated, a longer text is cut to the buffer. Returns the length the
// whole text would have had.
#pragma once
#include <cstddef>

int FormatText(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
