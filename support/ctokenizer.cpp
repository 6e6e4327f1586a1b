#include "support/ctokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ctokenizer::ctokenizer() { Reset(); }

void ctokenizer::Reset() {
  memset(tokens_, 0, sizeof(tokens_));
  quote_ = 0;
  substitute_ = 0;
}

void ctokenizer::SetQuote(char quote, char substitute) {
  quote_ = quote;
  substitute_ = substitute;
}

int ctokenizer::Split(const char* text, char separator) {
  if (text == nullptr) return 0;
  char copy[TEXT_LIMIT + 1];
  snprintf(copy, sizeof(copy), "%s", text);
  const size_t length = strlen(copy);
  if (length < 2) return 0;

  // Blanks inside quotes stand as the substitute while splitting, so that a
  // quoted text with blanks stays one token.
  if (quote_ != 0) {
    bool inside = false;
    for (size_t i = 0; i < length; ++i) {
      if (copy[i] == quote_) {
        inside = !inside;
      } else if (inside && copy[i] == ' ') {
        copy[i] = substitute_;
      }
    }
  }

  int token = 0;
  int separators = 0;
  int used = 0;
  for (size_t i = 0; i < length; ++i) {
    if (copy[i] == separator) {
      tokens_[token][used] = '\0';
      ++separators;
      if (token == MAX_TOKENS - 1) return separators;  // the 128th token is ended
      ++token;
      used = 0;
    } else {
      tokens_[token][used++] = copy[i];
      if (used == TOKEN_SIZE - 1) break;  // a full token ends the split
    }
  }
  tokens_[token][used] = '\0';
  return separators;
}

void ctokenizer::RestoreBlanks(int index) {
  if (quote_ == 0) return;
  for (char* p = tokens_[index]; *p != '\0'; ++p) {
    if (*p == substitute_) *p = ' ';
  }
}

int ctokenizer::GetToken(int index, char* destination, size_t size) {
  if (index < 0 || index >= MAX_TOKENS) {
    if (destination != nullptr && size > 0) destination[0] = '\0';
    return 0;
  }
  if (destination != nullptr) {
    RestoreBlanks(index);
    if (size > 0) snprintf(destination, size, "%s", tokens_[index]);
  }
  return atoi(tokens_[index]);
}

const char* ctokenizer::GetTokenText(int index) {
  if (index < 0 || index >= MAX_TOKENS) return "";
  RestoreBlanks(index);
  return tokens_[index];
}

double ctokenizer::GetTokenFloat(int index, char* destination, size_t size) {
  if (index < 0 || index >= MAX_TOKENS) {
    if (destination != nullptr && size > 0) destination[0] = '\0';
    return 0.0;
  }
  if (destination != nullptr && size > 0) snprintf(destination, size, "%s", tokens_[index]);
  return atof(tokens_[index]);
}
