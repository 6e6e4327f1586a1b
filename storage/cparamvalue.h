// Single values in a sectioned text file in the manner of an INI file, with
// its own rules: a section starts at a line containing "[name]" and ends at
// the next line beginning with "["; ";" lines are comments; an entry is
// "key=value" split at the first "=", keys compared exactly. Every write
// rewrites the whole file with "\r\n" line ends.
#pragma once
#include <cstddef>

class cparamvalue {
 public:
  cparamvalue();
  virtual ~cparamvalue();

  // 1 when the value was found or added with the default, 0 when the file
  // cannot be opened or the default cannot be added (destination untouched).
  // A missing file is created with its comment line.
  // The destination receives at most destSize - 1 characters.
  int GetValue(const char* file, const char* section, const char* key, char* dest, const char* def,
               size_t destSize = 64);
  // 1 when the file was rewritten, 0 when the file or the temporary file
  // cannot be opened, the new content cannot be written or put in place, or
  // the section name (61) or key (63 characters) is too long. The new
  // content is written to "tempfile.tmp" beside the file and renamed over
  // it, so the file always holds either its old or its new content whole.
  int SetValue(const char* file, const char* section, const char* key, const char* value);
  // 1 when the line holds a "=" within its first 127 characters; key and
  // value receive at most 127 characters each (buffers of 128).
  static int SplitLine(const char* line, char* key, char* value);
  // Creates (or empties) the file with its comment line; 1 when created.
  int CreateConfigFile(const char* file);
};
