/*
 * Edits caller-owned terminated texts in place, with path helpers built on the last separator or
 * the last dot; ReplaceExtension alone writes into a shared static buffer that each call
 * overwrites.
 */
#include "support/textutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

char g_extensionBuffer[512];

// Position just after the last "\" or "/", or null when there is none.
char* AfterLastSeparator(char* path) {
  char* back = strrchr(path, '\\');
  char* slash = strrchr(path, '/');
  // Takes whichever separator comes later, so a mixed path such as "a/b\c" yields "c".
  char* last = back > slash ? back : slash;
  return last != nullptr ? last + 1 : nullptr;
}

}  // namespace

int FormatText(char* dest, size_t size, const char* format, ...) {
  if (!dest || size == 0) return 0;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(dest, size, format, args);
  va_end(args);
  if (n < 0) dest[0] = '\0';
  return n;
}

char* CopyText(char* dest, size_t size, const char* src) {
  if (dest == nullptr || size == 0) return dest;
  snprintf(dest, size, "%s", src != nullptr ? src : "");
  return dest;
}

void StripQuotes(char* text, char quote) {
  if (text == nullptr) return;
  size_t length = strlen(text);
  if (length < 2 || text[0] != quote) return;
  const bool endsWithQuote = text[length - 1] == quote;
  // Shifting length bytes moves the length-1 characters after the opening quote plus the
  // terminator: for 'ab' with quote ' the shift gives ab' and the cut then gives ab.
  memmove(text, text + 1, length);  // includes the terminator
  --length;
  if (endsWithQuote) text[length - 1] = '\0';
}

char* ReplaceExtension(const char* path, const char* extension) {
  snprintf(g_extensionBuffer, sizeof(g_extensionBuffer), "%s", path != nullptr ? path : "");
  char* dot = strrchr(g_extensionBuffer, '.');
  if (dot != nullptr) *dot = '\0';
  const size_t used = strlen(g_extensionBuffer);
  snprintf(g_extensionBuffer + used, sizeof(g_extensionBuffer) - used, "%s",
           extension != nullptr ? extension : "");
  return g_extensionBuffer;
}

void CutLineEnd(char* text) {
  if (text == nullptr) return;
  text[strcspn(text, "\r\n")] = '\0';
}

char* RemoveChar(char* text, char c) {
  if (text == nullptr) return nullptr;
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
  return out;
}

int RemoveCharCounted(char* text, char c) {
  if (text == nullptr) return 0;
  const size_t before = strlen(text);
  char* end = RemoveChar(text, c);
  // The count is the drop in length: "a,b,c" with "," goes from 5 to 3 characters and returns 2.
  return static_cast<int>(before - static_cast<size_t>(end - text));
}

void CutExtension(char* text) {
  if (text == nullptr) return;
  char* dot = strrchr(text, '.');
  // A dot at the very start is not cut, so ".profile" stays whole.
  if (dot != nullptr && dot != text) *dot = '\0';
}

void StripFolder(char* path) {
  if (path == nullptr) return;
  char* rest = AfterLastSeparator(path);
  // Copies the rest with its terminator down over the folder part; the ranges overlap, hence
  // memmove.
  if (rest != nullptr) memmove(path, rest, strlen(rest) + 1);
}

void BaseName(char* path) {
  StripFolder(path);
  CutExtension(path);
}

bool InsertFront(char* text, const char* prefix, size_t size) {
  if (text == nullptr || prefix == nullptr) return false;
  const size_t textLength = strlen(text);
  const size_t prefixLength = strlen(prefix);
  // Needs room for both texts and one terminator: "bc" with prefix "a" needs 4 bytes.
  if (textLength + prefixLength + 1 > size) return false;
  memmove(text + prefixLength, text, textLength + 1);
  memcpy(text, prefix, prefixLength);
  return true;
}

bool IsWord(const char* text, const char* word) {
  if (text == nullptr || word == nullptr) return false;
  for (; *text && *word; ++text, ++word)
    if (tolower(static_cast<unsigned char>(*text)) != *word) return false;
  // The loop stops at the first end of either text; they are equal only when both end there, so a
  // mere prefix is no match.
  return *text == *word;
}
