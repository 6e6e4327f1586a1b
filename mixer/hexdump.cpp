#include "mixer/hexdump.h"

#include <cctype>
#include <cstdio>

#include "support/trace.h"

namespace {
const unsigned int kMaxDump = 8192;
const unsigned int kBytesPerLine = 16;
const int kHexColumn = 50;
}  // namespace

void HexDump(const void* data, unsigned int length) {
  if (data == nullptr || length == 0) return;
  if (length > kMaxDump) length = kMaxDump;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);

  // 6 offset + 50 hex column + 16 characters + NUL
  char line[6 + kHexColumn + kBytesPerLine + 1];
  for (unsigned int offset = 0; offset < length; offset += kBytesPerLine) {
    unsigned int run = length - offset;
    if (run > kBytesPerLine) run = kBytesPerLine;
    int pos = snprintf(line, sizeof(line), "%04x: ", offset);
    for (unsigned int i = 0; i < run; ++i) {
      pos += snprintf(line + pos, sizeof(line) - pos, "%02x ", bytes[offset + i]);
    }
    for (int pad = kHexColumn - 3 * static_cast<int>(run); pad > 0; --pad) line[pos++] = ' ';
    for (unsigned int i = 0; i < run; ++i) {
      const unsigned char c = bytes[offset + i];
      line[pos++] = isprint(c) ? static_cast<char>(c) : '.';
    }
    line[pos] = '\0';
    TraceMessage("%s", line);
  }
}
