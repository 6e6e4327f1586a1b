#include "mixer/hexdump.h"

#include <cctype>
#include <cstring>

#include "support/trace.h"

namespace {

const unsigned int kTraceLimit = 8192;
const int kHexColumn = 50;
const char kDigits[] = "0123456789abcdef";

}  // namespace

// Every mixer byte the driver receives passes through here on its way to
// the message list, so the line is built digit by digit rather than by a
// formatted print per byte.
int FormatHexLine(const unsigned char* bytes, int count, unsigned offset, char* line,
                  size_t size) {
  if (size == 0) return 0;
  if (count < 0 || !bytes) count = 0;
  if (count > HEXLINE_BYTES) count = HEXLINE_BYTES;
  char full[HEXLINE_SIZE];
  int used = 0;
  // "%04x: " keeps every digit of a longer offset, as printf does.
  char offsetDigits[2 * sizeof offset];
  int digits = 0;
  do {
    offsetDigits[digits++] = kDigits[offset & 0xF];
    offset >>= 4;
  } while (offset != 0);
  for (int pad = 4 - digits; pad > 0; --pad) full[used++] = '0';
  while (digits > 0) full[used++] = offsetDigits[--digits];
  full[used++] = ':';
  full[used++] = ' ';
  for (int i = 0; i < count; ++i) {
    full[used++] = kDigits[bytes[i] >> 4];
    full[used++] = kDigits[bytes[i] & 0xF];
    full[used++] = ' ';
  }
  for (int pad = kHexColumn - 3 * count; pad > 0; --pad) full[used++] = ' ';
  for (int i = 0; i < count; ++i) full[used++] = isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
  size_t length = static_cast<size_t>(used) < size - 1 ? static_cast<size_t>(used) : size - 1;
  memcpy(line, full, length);
  line[length] = '\0';
  return static_cast<int>(length);
}

void ForEachHexLine(const void* data, unsigned int length, unsigned int limit,
                    const std::function<void(const char* line)>& emit) {
  if (data == nullptr || length == 0) return;
  if (length > limit) length = limit;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  char line[HEXLINE_SIZE];
  for (unsigned int offset = 0; offset < length; offset += HEXLINE_BYTES) {
    unsigned int run = length - offset;
    if (run > HEXLINE_BYTES) run = HEXLINE_BYTES;
    FormatHexLine(bytes + offset, static_cast<int>(run), offset, line, sizeof line);
    emit(line);
  }
}

void HexDump(const void* data, unsigned int length) {
  ForEachHexLine(data, length, kTraceLimit, [](const char* line) { TraceMessage("%s", line); });
}
