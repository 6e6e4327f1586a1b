/*
 * Splits one text at a time into fixed token slots and reads tokens back as text, integers or
 * floating numbers. Split works on a private copy: when SetQuote has set a quote character, blanks
 * inside quotes become the substitute. The text getters turn substitutes back into blanks in
 * place. Split leaves slots past the last one it fills as an earlier split left them; only Reset
 * empties them. ReadNumber and ReadUnsigned share ReadDigits and differ only in how they clamp.
 */
#include "support/ctokenizer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Magnitudes are held here, beyond the range of both readers, so that a
// number of any length is read without overflow.
const unsigned long long kMagnitudeCap = 1ULL << 32;

// Leading white space, a sign and the digits. Without digits the magnitude
// is 0 and end is text.
void ReadDigits(const char* text, bool* negative, unsigned long long* magnitude, const char** end) {
  const char* p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  *magnitude = 0;
  *end = text;
  // With no digit after the sign, end stays at text, so a lone "-" or "+" counts as no number at
  // all.
  if (!isdigit(static_cast<unsigned char>(*p))) return;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    *magnitude = *magnitude * 10 + static_cast<unsigned>(*p - '0');
    // For example, "99999999999" stops at 4294967296, which lies above both UINT32_MAX and
    // -INT_MIN, so the callers' clamps still see it as out of range.
    if (*magnitude > kMagnitudeCap) *magnitude = kMagnitudeCap;
  }
  *end = p;
}

}  // namespace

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
  // snprintf copies at most TEXT_LIMIT characters and always terminates, so a longer text is split
  // over its first 511 characters only.
  snprintf(copy, sizeof(copy), "%s", text);
  const size_t length = strlen(copy);
  if (length < 2) return 0;

  // Blanks inside quotes stand as the substitute while splitting, so that a
  // quoted text with blanks stays one token.
  if (quote_ != 0) {
    bool inside = false;
    for (size_t i = 0; i < length; ++i) {
      // Each quote character flips the state and stays in the token: with quote '"' and substitute
      // '_', the text say "a b" split at ' ' gives "say" and "\"a_b\"" and returns 1.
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
      // separators has just reached 128, counting the separator that ended token 127; the rest of
      // the text is left unread.
      if (token == MAX_TOKENS - 1) return separators;  // the 128th token is ended
      ++token;
      used = 0;
    } else {
      tokens_[token][used++] = copy[i];
      if (used == TOKEN_SIZE - 1) break;  // a full token ends the split
    }
  }
  // Also ends the token after the break above, where used is 299 and the rest of the text is
  // dropped.
  tokens_[token][used] = '\0';
  return separators;
}

void ctokenizer::RestoreBlanks(int index) {
  if (quote_ == 0) return;
  // The restore is written into the slot, so later reads (GetTokenFloat included) see blanks; a
  // substitute character that stood in the original text also becomes a blank.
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
  return ReadNumber(tokens_[index]);
}

uint32_t ctokenizer::GetTokenUnsigned(int index) {
  if (index < 0 || index >= MAX_TOKENS) return 0;
  return ReadUnsigned(tokens_[index]);
}

int ctokenizer::ReadNumber(const char* text, const char** end) {
  const char* stop = text;
  bool negative = false;
  unsigned long long magnitude = 0;
  if (text) ReadDigits(text, &negative, &magnitude, &stop);
  if (end) *end = stop;
  // For example, "-5000000000" gives magnitude 4294967296 (capped) and value -4294967296, which is
  // below INT_MIN, so INT_MIN is returned.
  const long long value =
      negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

uint32_t ctokenizer::ReadUnsigned(const char* text) {
  const char* stop = text;
  bool negative = false;
  unsigned long long magnitude = 0;
  if (text) ReadDigits(text, &negative, &magnitude, &stop);
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  const uint32_t value = static_cast<uint32_t>(magnitude);
  // A negative number wraps: "-1" gives 0u - 1 = 4294967295. The cap check runs first, so
  // "-99999999999" also gives 4294967295.
  return negative ? 0u - value : value;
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
  // atof reads the slot as it stands: substitutes are blanks again only if a text getter has
  // already run on this token.
  return atof(tokens_[index]);
}
