// One line of the message list's hex dump: the offset ("%04x: "), the bytes
// in hexadecimal ("%02x " each), blanks up to a 50-character hex column, and
// the bytes again as characters (isprint, otherwise "."). At most 16 bytes a
// line, so a line is at most 72 characters.
#pragma once
#include <cstddef>

enum { HEXLINE_BYTES = 16, HEXLINE_SIZE = 80 };

// Writes the line for `count` (0..16) bytes starting at `offset` into
// `line` of `size` bytes (HEXLINE_SIZE always suffices); returns its length.
int FormatHexLine(const unsigned char* bytes, int count, unsigned offset, char* line,
                  size_t size);
