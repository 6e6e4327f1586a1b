// The driver's texts are 8-bit, held in char buffers. The window shows them
// byte for byte as Latin-1: every byte has a character there, so a text from
// the control system or the mixer never turns into an empty line, whatever
// its bytes are.
#pragma once
#include <wx/string.h>

inline wxString FromDriverText(const char* text) {
  return wxString(text ? text : "", wxConvISO8859_1);
}
