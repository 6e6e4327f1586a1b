/*
 * Parses up to max whitespace-separated signed decimal numbers into an int array, clamping each to
 * the int range, and swaps the info-write slots 4095 and 4096.
 */
#include "app/commandtext.h"

#include <cctype>
#include <climits>

int ReadCommandNumbers(const char* text, int* numbers, int max) {
  if (!text || !numbers) return 0;
  int count = 0;
  const char* p = text;
  while (count < max) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    const char* start = p;
    if (*p == '+' || *p == '-') {
      negative = *p == '-';
      ++p;
    }
    if (!isdigit(static_cast<unsigned char>(*p))) {
      p = start;
      break;
    }
    long long value = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      // Digits stop being added once the value reaches 10^10, which is already past INT_MAX, so
      // the long long cannot overflow; the remaining digits are still skipped. For example,
      // "99999999999" becomes INT_MAX.
      if (value < 10000000000LL) value = value * 10 + (*p - '0');
      ++p;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    numbers[count++] = static_cast<int>(value);
  }
  return count;
}

int InfoWriteSlot(int slot) {
  if (slot == 4095) return 4096;
  if (slot == 4096) return 4095;
  return slot;
}
