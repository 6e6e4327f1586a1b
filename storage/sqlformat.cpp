/*
 * Builds pieces of SQL in fixed buffers: SqlQuoteInto bounds a text and doubles its quotes via
 * csql::QuoteText, and SqlFormat refuses any output vsnprintf had to cut.
 */
#include "storage/sqlformat.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "storage/csql.h"

bool SqlQuoteInto(const char* src, char* dst) {
  int n = snprintf(dst, ZV_SQL_QUOTED_SIZE, "%s", src ? src : "");
  // n counts the uncut length.
  if (n < 0 || n > ZV_SQL_TEXT_LIMIT) return false;
  return csql::QuoteText(dst, 0, ZV_SQL_QUOTED_SIZE) >= 0;
}

bool SqlFormat(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, size, format, args);
  va_end(args);
  return n >= 0 && static_cast<size_t>(n) < size;
}

long long SqlNow() { return static_cast<long long>(time(nullptr)); }
