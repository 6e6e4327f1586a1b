// Texts changed in place. Texts are terminated 8-bit texts owned by the
// caller unless a function returns its process-wide buffer.
#pragma once
#include <cstddef>

// Formats into dest of size bytes, printf-style: always terminated, a longer
// text is cut to fit. Returns the length the whole text would have had.
int FormatText(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies src (null: the empty text) into dest of size bytes: at most
// size - 1 characters, always terminated. Nothing happens for a null dest or
// a size of 0. Returns dest.
char* CopyText(char* dest, size_t size, const char* src);

// Removes an enclosing pair of quote characters in place: a text of at least
// two characters beginning with quote loses that character and, when it
// ended with quote, its last one too. Other texts stay as they are.
void StripQuotes(char* text, char quote);

// The path (cut to 511 characters) cut at its last "." with extension
// appended unchanged (the caller includes the dot), in a process-wide buffer
// of 512 characters; the result is cut to fit it.
char* ReplaceExtension(const char* path, const char* extension);

// Ends the text at its first carriage return or line feed.
void CutLineEnd(char* text);
// Removes every occurrence of c; returns the new end of the text (its
// terminator).
char* RemoveChar(char* text, char c);
// Removes every occurrence of c; returns the number removed.
int RemoveCharCounted(char* text, char c);
// Cuts at the last "."; a "." in the first position is not taken.
void CutExtension(char* text);
// Keeps the part after the last "\" or "/"; a text without either stays.
void StripFolder(char* path);
// StripFolder, then CutExtension.
void BaseName(char* path);
// Whether a setting's text is `word` (given in lower case), in whatever
// case it was written: INI keys are not case-sensitive, and engineers write
// their words the same way. A null text is no word.
bool IsWord(const char* text, const char* word);
// Writes prefix in front of the text when both fit in size bytes (true);
// otherwise the text is left unchanged (false).
bool InsertFront(char* text, const char* prefix, size_t size);
