#include "platform/profilefile.h"

#include "platform/casefold.h"

namespace port {

namespace {

// Code page 1252, bytes 0x80..0x9F, as Unicode (the rest maps to itself).
const unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned short ToUnicode(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c;
}

char FromUnicode(unsigned short u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  }
  return '?';  // not representable in the ANSI code page
}

bool IsBlank(char c) {
  // 0x1A is the end-of-file mark that old editors leave at the end.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string Trim(const std::string& s, size_t from, size_t to);

}  // namespace

std::string ProfileFile::TrimBlanks(const std::string& s) {
  return Trim(s, 0, s.size());
}

namespace {

std::string Trim(const std::string& s, size_t from, size_t to) {
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    return v.substr(1, v.size() - 2);
  return v;
}

std::string EncodeUtf16(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    unsigned short u = ToUnicode(static_cast<unsigned char>(c));
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

}  // namespace

void ProfileFile::Parse(const std::string& bytes) {
  lines_.clear();
  bom_.clear();
  encoding_ = kAnsi;
  size_t start = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    encoding_ = kUtf16Le;
    start = 2;
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding_ = kUtf8Bom;
    start = 3;
  }
  bom_ = bytes.substr(0, start);

  const size_t width = encoding_ == kUtf16Le ? 2 : 1;
  const size_t n = bytes.size();
  auto unit = [&](size_t i) -> unsigned short {
    if (width == 1) return static_cast<unsigned char>(bytes[i]);
    return static_cast<unsigned short>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  size_t i = start;
  while (i + width <= n) {
    Line line;
    size_t j = i;
    if (width == 1) {
      j = bytes.find_first_of("\r\n", i);
      if (j == std::string::npos) j = n;
      line.text = bytes.substr(i, j - i);
    } else {
      while (j + width <= n && unit(j) != '\r' && unit(j) != '\n') {
        line.text += FromUnicode(unit(j));
        j += width;
      }
    }
    size_t k = j;
    if (k + width <= n) {
      line.eol = true;
      if (unit(k) == '\r' && k + 2 * width <= n && unit(k + width) == '\n')
        k += 2 * width;
      else
        k += width;
    }
    line.raw = bytes.substr(i, k - i);
    Classify(&line);
    lines_.push_back(std::move(line));
    i = k;
  }
  if (i < n) {
    // A lone odd byte at the end of a UTF-16 file: kept, never interpreted.
    if (lines_.empty()) lines_.push_back(Line());
    lines_.back().raw += bytes.substr(i);
  }
}

std::string ProfileFile::Serialise() const {
  std::string out = bom_;
  for (const Line& line : lines_) out += line.raw;
  return out;
}

void ProfileFile::Classify(Line* line) {
  const std::string& t = line->text;
  size_t b = 0;
  while (b < t.size() && IsBlank(t[b])) ++b;
  line->name.clear();
  line->value.clear();
  if (b == t.size()) {
    line->kind = kBlank;
    return;
  }
  if (t[b] == ';') {
    line->kind = kComment;
    return;
  }
  if (t[b] == '[') {
    size_t close = t.rfind(']');
    if (close != std::string::npos && close > b) {
      line->kind = kSection;
      line->name = Trim(t, b + 1, close);
      return;
    }
  }
  size_t eq = t.find('=', b);
  if (eq == std::string::npos) {
    line->kind = kText;
    line->name = Trim(t, b, t.size());
    return;
  }
  line->kind = kKey;
  line->name = Trim(t, b, eq);
  line->value = Trim(t, eq + 1, t.size());
}

ProfileFile::Line ProfileFile::MakeLine(const std::string& text) const {
  Line line;
  line.text = text;
  line.eol = true;
  line.raw = encoding_ == kUtf16Le ? EncodeUtf16(text + "\r\n") : text + "\r\n";
  Classify(&line);
  return line;
}

// Gives the line a line end so that a line can follow it (the last line of
// a file need not have one).
void ProfileFile::EndLine(size_t index) {
  Line& line = lines_[index];
  if (line.eol) return;
  line.raw += encoding_ == kUtf16Le ? EncodeUtf16("\r\n") : std::string("\r\n");
  line.eol = true;
}

int ProfileFile::FindSection(const std::string& name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == kSection && EqualNoCase(lines_[i].name, name))
      return static_cast<int>(i);
  }
  return -1;
}

size_t ProfileFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != kSection) ++i;
  return i;
}

int ProfileFile::FindKey(size_t header, const std::string& key, bool with_value_only) const {
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind != kKey && (with_value_only || line.kind != kText)) continue;
    if (EqualNoCase(line.name, key)) return static_cast<int>(i);
  }
  return -1;
}

bool ProfileFile::FindValue(const std::string& section, const std::string& key,
                            std::string* value) const {
  int header = FindSection(section);
  if (header < 0) return false;
  int k = FindKey(header, key, true);
  if (k < 0) return false;
  *value = Unquote(lines_[k].value);
  return true;
}

std::string ProfileFile::SectionNames() const {
  std::string list;
  for (const Line& line : lines_) {
    // An empty name would read as the end of the list.
    if (line.kind == kSection && !line.name.empty()) {
      list += line.name;
      list += '\0';
    }
  }
  return list;
}

bool ProfileFile::KeyNames(const std::string& section, std::string* list) const {
  list->clear();
  int header = FindSection(section);
  if (header < 0) return false;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == kKey && !lines_[i].name.empty()) {
      *list += lines_[i].name;
      *list += '\0';
    }
  }
  return true;
}

bool ProfileFile::SectionEntries(const std::string& section, std::string* list) const {
  list->clear();
  int header = FindSection(section);
  if (header < 0) return false;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind == kKey) {
      *list += line.name + "=" + line.value;
    } else if (line.kind == kText) {
      *list += line.name;
    } else {
      continue;
    }
    *list += '\0';
  }
  return true;
}

bool ProfileFile::SetValue(const std::string& section, const std::string& key,
                           const std::string& value) {
  int header = FindSection(section);
  if (header < 0) {
    if (!lines_.empty()) EndLine(lines_.size() - 1);
    lines_.push_back(MakeLine("[" + section + "]"));
    lines_.push_back(MakeLine(key + "=" + value));
    return true;
  }
  int k = FindKey(header, key, false);
  if (k >= 0) {
    Line& line = lines_[k];
    // Keep the line up to its '=' (indentation, spelling of the name), so
    // that only the value changes.
    std::string text;
    if (line.kind == kKey)
      text = line.text.substr(0, line.text.find('=') + 1) + value;
    else
      text = line.name + "=" + value;
    if (text == line.text && line.eol) return false;
    line = MakeLine(text);
    return true;
  }
  // A new key goes after the last key of its section: comments and blank
  // lines that close the section stay where they are.
  size_t after = header;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == kKey || lines_[i].kind == kText) after = i;
  }
  EndLine(after);
  lines_.insert(lines_.begin() + after + 1, MakeLine(key + "=" + value));
  return true;
}

bool ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
  int header = FindSection(section);
  if (header < 0) return false;
  int k = FindKey(header, key, false);
  if (k < 0) return false;
  lines_.erase(lines_.begin() + k);
  return true;
}

bool ProfileFile::DeleteSection(const std::string& section) {
  int header = FindSection(section);
  if (header < 0) return false;
  lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
  return true;
}

}  // namespace port
