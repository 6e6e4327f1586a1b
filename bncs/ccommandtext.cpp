#include "bncs/ccommandtext.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "support/textutil.h"

ccommandtext::ccommandtext(const char* text, char substitute) {
  tokens_.Reset();
  tokens_.SetQuote('\'', substitute);
  tokens_.Split(text ? text : "", ' ');
}

int ccommandtext::Number(int index) { return tokens_.GetToken(index); }

const char* ccommandtext::Text(int index) { return tokens_.GetTokenText(index); }

void ccommandtext::UnquotedText(int index, char* dest, size_t size) {
  if (!dest || size == 0) return;
  snprintf(dest, size, "%s", tokens_.GetTokenText(index));
  StripQuotes(dest, '\'');
}

int ccommandtext::ReadNumbers(const char* text, int* numbers, int max) {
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
