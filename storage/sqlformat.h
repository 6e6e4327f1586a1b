// Building SQL statements in fixed buffers. Texts go between single quotes
// with their own quotes doubled; a statement that does not fit is refused
// (false), never cut, because a cut statement could do something else.
#pragma once
#include <cstddef>

// A text is used with at most this many characters.
#define ZV_SQL_TEXT_LIMIT 512
// Room for such a text with every character doubled.
#define ZV_SQL_QUOTED_SIZE (ZV_SQL_TEXT_LIMIT * 2 + 1)
// Every statement, read or write, is built in a buffer of this size. One
// size for both: a read refused where the write of the same names would be
// taken looks like a missing value, and the write then replaces the value
// that could not be read.
#define ZV_SQL_STATEMENT_SIZE 512

// Copies src into dst (ZV_SQL_QUOTED_SIZE bytes) with every single quote
// doubled; false when src is longer than ZV_SQL_TEXT_LIMIT.
bool SqlQuoteInto(const char* src, char* dst);
// printf into buf; false when the result does not fit.
bool SqlFormat(char* buf, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Seconds since 1970 for the tad column.
long long SqlNow();
