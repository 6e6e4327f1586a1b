/*
 * Appends the pieces through a bounded helper, so a short buffer cuts the line rather than
 * overflowing.
 */
#include "app/hexline.h"

#include <cctype>
#include <cstdio>

int FormatHexLine(const unsigned char* bytes, int count, unsigned offset, char* line,
                  size_t size) {
  if (size == 0) return 0;
  line[0] = '\0';
  if (count < 0) count = 0;
  if (count > HEXLINE_BYTES) count = HEXLINE_BYTES;
  size_t used = 0;
  auto append = [&](const char* text) {
    int n = snprintf(line + used, size - used, "%s", text);
    // A cut text stops used at size - 1, the terminator, so later appends add nothing.
    if (n > 0) used += static_cast<size_t>(n) < size - used ? n : size - used - 1;
  };
  char piece[8];
  snprintf(piece, sizeof piece, "%04x: ", offset);
  append(piece);
  for (int i = 0; i < count; ++i) {
    snprintf(piece, sizeof piece, "%02x ", bytes[i]);
    append(piece);
  }
  // Pads the hex part to 50 columns: sixteen bytes take 48, leaving 2 blanks.
  for (int pad = 50 - 3 * count; pad > 0; --pad) append(" ");
  for (int i = 0; i < count; ++i) {
    piece[0] = isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
    piece[1] = '\0';
    append(piece);
  }
  return static_cast<int>(used);
}
