/*
 * Maps serial-setting texts to Windows numbers by their leading characters; null gives the
 * fallback.
 */
#include "support/extra/serialutil.h"

#include <cstring>

int ParityFromText(const char* text) {
  if (text == nullptr) return 0;
  switch (text[0]) {
    case 'O': return 1;
    case 'E': return 2;
    case 'M': return 3;
    case 'S': return 4;
    default: return 0;
  }
}

int StopBitsFromText(const char* text) {
  if (text == nullptr) return 255;
  // Checked before the plain "1", which would also match "1.5".
  if (strncmp(text, "1.5", 3) == 0) return 1;
  if (text[0] == '1') return 0;
  if (text[0] == '2') return 2;
  return 255;
}
