// Hex data and numbers.
#pragma once
#include <cstddef>
#include <cstdint>

// Upper-cases text, reads it as pairs of hex digits (odd length as if it
// began with "0") and writes the bytes over the start of the text; returns
// their number. A text longer than 510 characters or with a character other
// than a hex digit gives 0 and keeps its (upper-cased) characters.
int HexToBytes(char* text);
// Reads at most 2*maximum characters of text as pairs of hex digits (a last
// single digit counts as a pair) into bytes, stopping at the first character
// that is not a hex digit; returns the number of pairs.
int HexPairsToBytes(const char* text, unsigned char* bytes, int maximum);
// Two lower-case hex digits per byte, no separator, terminated. 0 when count
// or size is 0; otherwise twice the number of bytes written (only whole bytes
// that fit in size-1 characters are written).
int BytesToHex(const unsigned char* bytes, int count, char* text, int size);
// At most 300 bytes as "xx xx ..." (lower case, one blank between) in a
// process-wide buffer of 900 characters.
char* BytesToHexText(const unsigned char* bytes, int count);
// Reads the number at the start of text, multiplies it by 1000000 when the
// text contains "G" (or "g"), else by 1000 for "M", truncates toward zero and
// writes the integer back with "%ld" (size bytes; clamped to 32 bits).
// Returns the integer.
long ScaleToThousands(char* text, size_t size);
// The same with 1000000000 for "G" and 1000000 for "M".
long ScaleToUnits(char* text, size_t size);
// The first position in buffer where the whole pattern occurs, or null (also
// for an empty pattern).
const unsigned char* FindBytes(const unsigned char* buffer, int length,
                               const unsigned char* pattern, int patternLength);
