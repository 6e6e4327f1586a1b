// One private profile (INI) file in memory, kept line by line with the exact
// bytes read, so that an edit changes, inserts or removes only the lines
// concerned and writes every other byte back as it was.
//
// Lines end in "\r\n", "\n" or "\r"; lines written anew end in "\r\n". A file
// that starts with a UTF-16LE byte order mark is read and written in UTF-16LE
// (names and values are handed over in code page 1252); any other file is
// bytes of code page 1252, a UTF-8 byte order mark included.
#pragma once
#include <string>
#include <vector>

namespace port {

class ProfileFile {
 public:
  // Parses the bytes of a file.
  void Parse(const std::string& bytes);
  // The bytes of the file with all edits applied.
  std::string Serialise() const;

  // The value of the first key of that name in the first section of that
  // name, blanks trimmed and enclosing quotes removed. False when missing
  // (a line without '=' holds no value).
  bool FindValue(const std::string& section, const std::string& key, std::string* value) const;
  // Each name followed by a NUL (no final extra NUL).
  std::string SectionNames() const;
  // The names of the keys of the first section of that name, each followed
  // by a NUL; false when there is no such section.
  bool KeyNames(const std::string& section, std::string* list) const;
  // The entries ("key=value", or the text of a line without '=') of the
  // first section of that name, each followed by a NUL.
  bool SectionEntries(const std::string& section, std::string* list) const;

  // The characters that reading trims around the names and values of the
  // file: space, tab, \v, \f and 0x1A.
  static bool IsBlank(char c);

  // Edits; each returns true when the file changed. Names and values are
  // written as given, line breaks included.
  bool SetValue(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteKey(const std::string& section, const std::string& key);
  bool DeleteSection(const std::string& section);

 private:
  enum Kind { kBlank, kComment, kSection, kKey, kText };
  struct Line {
    std::string raw;   // bytes in the file, line end included
    std::string text;  // content in cp1252, without the line end
    bool eol = false;  // raw ends with a line end
    Kind kind = kBlank;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, quotes kept
  };
  enum Encoding { kAnsi, kUtf16Le };

  static void Classify(Line* line);
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  Line MakeLine(const std::string& text) const;
  void EndLine(size_t index);
  int FindSection(const std::string& name) const;
  size_t SectionEnd(size_t header) const;
  int FindKey(size_t header, const std::string& key, bool with_value_only) const;

  Encoding encoding_ = kAnsi;
  std::string bom_;
  std::vector<Line> lines_;
  // A lone odd byte at the end of a UTF-16 file: kept at the end, after any
  // lines an edit adds, so that it never shifts them off the 2-byte grid.
  std::string tail_;
};

}  // namespace port
