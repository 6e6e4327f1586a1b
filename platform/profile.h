// Windows private profile (INI) files. On Linux they behave as on Windows:
// case-insensitive sections and keys, blanks trimmed around what the file
// holds but only spaces around the names a call is given, names and values
// written as given, enclosing quotes removed on read, ';' comments, default
// when missing, truncation with the Windows return values, in-place edits
// that keep every other line, "\r\n" line ends. A file name without a folder
// names a file in c:\windows. The file is read on every call (other programs
// may edit it).
#pragma once
#ifdef _WIN32
// kernel32's own private profile functions.
#include "platform/win/winheaders.h"
#else
#include "platform/wintypes.h"

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                               char* buffer, DWORD size, const char* file);
UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file);
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* file);
DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file);
#endif  // _WIN32
