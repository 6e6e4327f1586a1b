// Splits texts (command texts, paths) into at most 128 tokens of at most 299
// characters each, optionally protecting blanks inside quotes: while
// splitting, a blank inside quotes stands as the substitute character, and
// reading a token's text turns it back into a blank.
#pragma once
#include <cstddef>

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

  // atoi of token index (0 for an index outside 0..127). With a destination
  // the token's text (blanks restored) is copied there first, cut to size
  // (a destination of TOKEN_SIZE bytes always holds a whole token).
  int GetToken(int index, char* destination = nullptr, size_t size = TOKEN_SIZE);
  // The token's text with blanks restored ("" for an index outside 0..127).
  const char* GetTokenText(int index);
  // atof of token index; with a destination the text is copied (blanks not
  // restored), cut to size.
  double GetTokenFloat(int index, char* destination = nullptr, size_t size = TOKEN_SIZE);

 private:
  void RestoreBlanks(int index);

  char tokens_[MAX_TOKENS][TOKEN_SIZE];
  char quote_;
  char substitute_;
};
