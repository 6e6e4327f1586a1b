// Splits texts (command texts, paths) into at most 128 tokens of at most 299
// characters each, optionally protecting blanks inside quotes: while
// splitting, a blank inside quotes stands as the substitute character, and
// reading a token's text turns it back into a blank.
#pragma once
#include <cstddef>
#include <cstdint>

class ctokenizer {
 public:
  enum { MAX_TOKENS = 128, TOKEN_SIZE = 300, TEXT_LIMIT = 511 };

  ctokenizer();

  // All tokens empty, no quote character, no substitute.
  void Reset();
  // quote 0 switches quote protection off.
  void SetQuote(char quote, char substitute);
  // Splits at most the first 511 characters of text at separator. Returns
  // the number of separators met (the index of the last token filled); 0
  // with no token changed for a text shorter than 2 characters.
  int Split(const char* text, char separator);

  // Token index read with ReadNumber (0 for an index outside 0..127). With a
  // destination the token's text (blanks restored) is copied there first,
  // cut to size (a destination of TOKEN_SIZE bytes always holds a whole
  // token).
  int GetToken(int index, char* destination = nullptr, size_t size = TOKEN_SIZE);
  // Token index read with ReadUnsigned (0 for an index outside 0..127).
  uint32_t GetTokenUnsigned(int index);
  // The token's text with blanks restored ("" for an index outside 0..127).
  const char* GetTokenText(int index);
  // atof of token index; with a destination the text is copied (blanks not
  // restored), cut to size.
  double GetTokenFloat(int index, char* destination = nullptr, size_t size = TOKEN_SIZE);

  // A decimal number read as atoi reads it (leading white space, a sign,
  // the digits up to the first other character; 0 without digits), except
  // that a number beyond the range of int is held at INT_MIN or INT_MAX:
  // numbers choose devices and slots, and a wrapped number would name a
  // small valid one. With end given, it receives the first character not
  // read (text itself when there was no number).
  static int ReadNumber(const char* text, const char** end = nullptr);
  // The same for a number written with "%u": 0 to 4294967295 read exactly,
  // a negative number taken modulo 2^32 (as strtoul does), and a number
  // beyond 32 bits held at 4294967295.
  static uint32_t ReadUnsigned(const char* text);

 private:
  void RestoreBlanks(int index);

  char tokens_[MAX_TOKENS][TOKEN_SIZE];
  char quote_;
  char substitute_;
};
