// The reader of command texts of the BNCS vocabulary: two letters, then
// numbers and quoted texts separated by blanks ("IP 12 1 3 7",
// "IW 12 'on air' 7 3"). Everything in this program that takes a command
// text apart does it here: the CSI link's ParseCommand and the driver's
// handling of polls, queries and info writes.
//
// Tokens are split at blanks; a text inside single quotes stays one token,
// its blanks carried as the substitute character while splitting and turned
// back into blanks when the text is read (at most 128 tokens of 299
// characters from the first 511 characters of the text).
#pragma once
#include <cstddef>

#include "support/ctokenizer.h"

class ccommandtext {
 public:
  // Splits `text` (null reads as empty); the two users of the vocabulary
  // carry quoted blanks as different substitutes, so each names its own.
  ccommandtext(const char* text, char substitute);

  // The token's value as atoi reads it, but held at INT_MIN/INT_MAX rather
  // than wrapping (ctokenizer::ReadNumber); 0 for an index outside 0..127.
  int Number(int index);
  // The token's text, blanks restored ("" for an index outside 0..127).
  const char* Text(int index);
  // The token's text with its enclosing quotes removed, into `dest` of
  // `size` bytes (cut to fit, always terminated).
  void UnquotedText(int index, char* dest, size_t size);

  // Reads up to `max` decimal numbers separated by white space from `text`,
  // in the manner of sscanf with "%d %d %d %d": blanks are skipped, a number
  // may carry a sign, reading stops at the first thing that is not a number.
  // Numbers beyond the range of int are held at INT_MIN/INT_MAX rather than
  // wrapping. Returns how many numbers were read.
  static int ReadNumbers(const char* text, int* numbers, int max);

 private:
  ctokenizer tokens_;
};
