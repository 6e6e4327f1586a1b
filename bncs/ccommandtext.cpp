/*
 * Wraps a ctokenizer that splits at blanks and keeps single-quoted texts whole. It adds a number
 * reader that walks a text with ctokenizer::ReadNumber.
 */
#include "bncs/ccommandtext.h"

#include <cstdio>

#include "support/textutil.h"

ccommandtext::ccommandtext(const char* text, char substitute) {
  tokens_.Reset();
  tokens_.SetQuote('\'', substitute);
  tokens_.Split(text ? text : "", ' ');
}

int ccommandtext::Number(int index) { return tokens_.GetToken(index); }

const char* ccommandtext::Text(int index) { return tokens_.GetTokenText(index); }

// Nothing is written for a null dest or size 0. Otherwise the text is cut to size - 1 characters
// before its quotes are stripped.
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
    const char* end = p;
    int value = ctokenizer::ReadNumber(p, &end);
    // An unchanged end means no number starts at p, which ends the reading; a max of 0 or less
    // reads nothing.
    if (end == p) break;
    numbers[count++] = value;
    p = end;
  }
  return count;
}
