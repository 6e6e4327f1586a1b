// Case folding of 8-bit names in the ANSI code page (1252), as Windows
// compares file, section and key names: ASCII letters plus the accented
// letters of cp1252 (e.g. 0xE9 'e acute' matches 0xC9 'E acute').
#pragma once
#include <cstddef>
#include <string>

namespace port {

// The upper-case form of one cp1252 byte (bytes without a case come back as given).
unsigned char FoldCase(unsigned char c);
// True when both byte strings are equal without regard to case.
bool EqualNoCase(const char* a, size_t alen, const char* b, size_t blen);
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace port
