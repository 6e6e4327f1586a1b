/*
 * Null or empty destination gives 0; an encoding error from vsnprintf leaves an empty text.
 */
#include "app/textformat.h"

#include <cstdarg>
#include <cstdio>

int FormatText(char* dest, size_t size, const char* format, ...) {
  if (!dest || size == 0) return 0;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(dest, size, format, args);
  va_end(args);
  if (n < 0) dest[0] = '\0';
  return n;
}
