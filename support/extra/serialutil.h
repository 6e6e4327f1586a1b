// Serial-port settings from texts, as the Windows serial settings number them.
#pragma once

// First character "O" 1 (odd), "E" 2 (even), "M" 3 (mark), "S" 4 (space),
// anything else 0 (none).
int ParityFromText(const char* text);
// "1.5..." 1, any other "1..." 0, "2..." 2, anything else 255.
int StopBitsFromText(const char* text);
