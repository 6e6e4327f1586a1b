// Hex dumps of byte blocks, one line per 16 bytes: the offset ("%04x: "), the
// bytes in hexadecimal ("%02x " each), blanks up to a 50-character hex
// column, and the bytes again as characters (isprint, otherwise "."). A full
// line is 72 characters. The trace dump and the message list's dump of
// received mixer bytes are made of the same lines.
#pragma once
#include <cstddef>
#include <functional>

enum { HEXLINE_BYTES = 16, HEXLINE_SIZE = 80 };

// Writes the line for `count` (0..16) bytes starting at `offset` into
// `line` of `size` bytes (HEXLINE_SIZE always suffices; a smaller buffer
// gets a cut, terminated line); returns its length.
int FormatHexLine(const unsigned char* bytes, int count, unsigned offset, char* line,
                  size_t size);

// Hands the lines of the first `limit` bytes of a block to `emit`, in order;
// a length of 0 or no bytes emits nothing.
void ForEachHexLine(const void* data, unsigned int length, unsigned int limit,
                    const std::function<void(const char* line)>& emit);

// Writes a block of bytes to the trace output, at most 8192 bytes.
void HexDump(const void* data, unsigned int length);
