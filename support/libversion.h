// The support library's API version.
#pragma once
#include <cstddef>

enum { LIBRARY_VERSION = 65646, LIBRARY_VERSION_TEXT_SIZE = 11 };

// Copies "1.00.111-A" into buffer when one is given (cut to size bytes);
// returns 65646 (0x0001006E).
int GetLibraryVersion(char* buffer = nullptr, size_t size = LIBRARY_VERSION_TEXT_SIZE);
