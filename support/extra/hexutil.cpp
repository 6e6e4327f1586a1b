/*
 * Converts between hex text and bytes, scales numbers written with a G or M suffix, and finds a
 * byte pattern in a buffer. HexValue maps a single digit for every reader. BytesToHexText writes
 * into g_hexTextBuffer, so each call overwrites the text that an earlier call returned.
 */
#include "support/extra/hexutil.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 900 is 300 bytes at two digits each (600), plus 299 blanks, plus the terminator.
char g_hexTextBuffer[900];

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // -1 marks any other character, the terminator included, which is how HexPairsToBytes stops.
  return -1;
}

const char kDigits[] = "0123456789abcdef";

long Scale(char* text, size_t size, double giga, double mega) {
  if (text == nullptr) return 0;
  double value = strtod(text, nullptr);
  // The number is read before upper-casing. G is tested before M and may stand anywhere in the
  // text, so ScaleToThousands on "2.5M" gives 2500 and writes "2500" back.
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  if (strchr(text, 'G') != nullptr) {
    value *= giga;
  } else if (strchr(text, 'M') != nullptr) {
    value *= mega;
  }
  value = std::trunc(value);
  // Results are 32-bit values; anything beyond is held at the limit.
  if (!(value >= INT32_MIN)) value = INT32_MIN;  // also catches NaN
  // For example, ScaleToUnits on "3G" gives 3000000000, which is held at 2147483647.
  if (value > INT32_MAX) value = INT32_MAX;
  const long result = static_cast<long>(value);
  if (size > 0) snprintf(text, size, "%ld", result);
  return result;
}

}  // namespace

int HexToBytes(char* text) {
  if (text == nullptr) return 0;
  const size_t length = strlen(text);
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
  // The length check comes after the upper-casing, so even a refused text comes back upper-cased;
  // 510 digits make at most 255 bytes.
  if (length > 510) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (HexValue(text[i]) < 0) return 0;
  }
  // An odd length reads as if a "0" stood in front: the first byte is the
  // first digit alone. Bytes never overtake the digits they are read from.
  size_t in = 0;
  int out = 0;
  if (length % 2 == 1) {
    text[out++] = static_cast<char>(HexValue(text[0]));
    in = 1;
  }
  for (; in + 1 < length; in += 2) {
    // For example, "abc" becomes "ABC", then the bytes 0x0A and 0xBC are written over its first
    // two characters, and 2 is returned.
    text[out++] = static_cast<char>(HexValue(text[in]) * 16 + HexValue(text[in + 1]));
  }
  return out;
}

int HexPairsToBytes(const char* text, unsigned char* bytes, int maximum) {
  if (text == nullptr || bytes == nullptr || maximum <= 0) return 0;
  int pairs = 0;
  const char* p = text;
  while (pairs < maximum) {
    int high = HexValue(p[0]);
    if (high < 0) break;
    // When high was the last character, p[1] is the terminator and reads as -1, so "1A2" gives
    // 0x1A and 0x02 and returns 2.
    int low = HexValue(p[1]);
    if (low < 0) {
      bytes[pairs++] = static_cast<unsigned char>(high);  // a last single digit
      break;
    }
    bytes[pairs++] = static_cast<unsigned char>(high * 16 + low);
    p += 2;
  }
  return pairs;
}

int BytesToHex(const unsigned char* bytes, int count, char* text, int size) {
  if (count <= 0 || size <= 0 || bytes == nullptr || text == nullptr) return 0;
  int written = 0;
  // The loop keeps room for the terminator: count 3 with size 6 writes two bytes as four digits
  // and returns 4.
  while (written < count && 2 * (written + 1) <= size - 1) {
    text[2 * written] = kDigits[bytes[written] >> 4];
    text[2 * written + 1] = kDigits[bytes[written] & 15];
    ++written;
  }
  text[2 * written] = '\0';
  return 2 * written;
}

char* BytesToHexText(const unsigned char* bytes, int count) {
  g_hexTextBuffer[0] = '\0';
  if (bytes == nullptr || count <= 0) return g_hexTextBuffer;
  if (count > 300) count = 300;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) g_hexTextBuffer[used++] = ' ';
    g_hexTextBuffer[used++] = kDigits[bytes[i] >> 4];
    g_hexTextBuffer[used++] = kDigits[bytes[i] & 15];
  }
  g_hexTextBuffer[used] = '\0';
  return g_hexTextBuffer;
}

long ScaleToThousands(char* text, size_t size) { return Scale(text, size, 1000000.0, 1000.0); }

long ScaleToUnits(char* text, size_t size) { return Scale(text, size, 1000000000.0, 1000000.0); }

const unsigned char* FindBytes(const unsigned char* buffer, int length,
                               const unsigned char* pattern, int patternLength) {
  if (buffer == nullptr || pattern == nullptr || patternLength <= 0 || length < patternLength)
    return nullptr;
  // Scans from the start one position at a time, so the earliest match is the one returned.
  for (int i = 0; i + patternLength <= length; ++i) {
    if (memcmp(buffer + i, pattern, static_cast<size_t>(patternLength)) == 0) return buffer + i;
  }
  return nullptr;
}
