/*
 * Turns profile bytes into a list of lines. Each line keeps its raw bytes and its decoded text,
 * kind, name and value, so Serialise gives back every untouched line byte for byte. A leading 0xFF
 * 0xFE mark switches to UTF-16 little-endian: each 16-bit unit is reduced to one ANSI byte through
 * the two tables, and lines the code builds are widened again by EncodeUtf16. Lookups find the
 * first header whose name matches without case, then scan up to the next header. Edits replace,
 * insert or erase Line entries, and SetValue parses the whole file again when the written text
 * holds a line break.
 */
#include "platform/profilefile.h"

#include <algorithm>

#include "platform/casefold.h"

namespace port {

namespace {

// Code page 1252, bytes 0x80..0x9F, as Unicode (the rest maps to itself).
const unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only the 32 bytes 0x80..0x9F go through the table, indexed by c - 0x80; every other byte is its
// own code unit.
unsigned short ToUnicode(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c;
}

// Characters outside code page 1252 that Windows turns into a similar one
// of it ("best fit": A with macron gives A, fullwidth letters their ASCII
// forms) when it hands text of a UTF-16 file to an ANSI caller, by code.
struct BestFit {
  unsigned short code;
  unsigned char byte;
};
// Must stay sorted by code in ascending order: FromUnicode searches it with std::lower_bound, so
// an entry out of order may never be found.
const BestFit kBestFit[] = {
    {0x0100, 'A'}, {0x0101, 'a'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0104, 'A'}, {0x0105, 'a'},
    {0x0106, 'C'}, {0x0107, 'c'}, {0x0108, 'C'}, {0x0109, 'c'}, {0x010A, 'C'}, {0x010B, 'c'},
    {0x010C, 'C'}, {0x010D, 'c'}, {0x010E, 'D'}, {0x010F, 'd'}, {0x0110, 0xD0}, {0x0111, 'd'},
    {0x0112, 'E'}, {0x0113, 'e'}, {0x0114, 'E'}, {0x0115, 'e'}, {0x0116, 'E'}, {0x0117, 'e'},
    {0x0118, 'E'}, {0x0119, 'e'}, {0x011A, 'E'}, {0x011B, 'e'}, {0x011C, 'G'}, {0x011D, 'g'},
    {0x011E, 'G'}, {0x011F, 'g'}, {0x0120, 'G'}, {0x0121, 'g'}, {0x0122, 'G'}, {0x0123, 'g'},
    {0x0124, 'H'}, {0x0125, 'h'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0128, 'I'}, {0x0129, 'i'},
    {0x012A, 'I'}, {0x012B, 'i'}, {0x012C, 'I'}, {0x012D, 'i'}, {0x012E, 'I'}, {0x012F, 'i'},
    {0x0130, 'I'}, {0x0131, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x0137, 'k'},
    {0x0139, 'L'}, {0x013A, 'l'}, {0x013B, 'L'}, {0x013C, 'l'}, {0x013D, 'L'}, {0x013E, 'l'},
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0143, 'N'}, {0x0144, 'n'}, {0x0145, 'N'}, {0x0146, 'n'},
    {0x0147, 'N'}, {0x0148, 'n'}, {0x014C, 'O'}, {0x014D, 'o'}, {0x014E, 'O'}, {0x014F, 'o'},
    {0x0150, 'O'}, {0x0151, 'o'}, {0x0154, 'R'}, {0x0155, 'r'}, {0x0156, 'R'}, {0x0157, 'r'},
    {0x0158, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x015B, 's'}, {0x015C, 'S'}, {0x015D, 's'},
    {0x015E, 'S'}, {0x015F, 's'}, {0x0162, 'T'}, {0x0163, 't'}, {0x0164, 'T'}, {0x0165, 't'},
    {0x0166, 'T'}, {0x0167, 't'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x016A, 'U'}, {0x016B, 'u'},
    {0x016C, 'U'}, {0x016D, 'u'}, {0x016E, 'U'}, {0x016F, 'u'}, {0x0170, 'U'}, {0x0171, 'u'},
    {0x0172, 'U'}, {0x0173, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'}, {0x0177, 'y'},
    {0x0179, 'Z'}, {0x017A, 'z'}, {0x017B, 'Z'}, {0x017C, 'z'}, {0x0180, 'b'}, {0x0189, 0xD0},
    {0x0191, 0x83}, {0x0197, 'I'}, {0x019A, 'l'}, {0x019F, 'O'}, {0x01A0, 'O'}, {0x01A1, 'o'},
    {0x01AB, 't'}, {0x01AE, 'T'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x01B6, 'z'}, {0x01C0, '|'},
    {0x01C3, '!'}, {0x01CD, 'A'}, {0x01CE, 'a'}, {0x01CF, 'I'}, {0x01D0, 'i'}, {0x01D1, 'O'},
    {0x01D2, 'o'}, {0x01D3, 'U'}, {0x01D4, 'u'}, {0x01D5, 'U'}, {0x01D6, 'u'}, {0x01D7, 'U'},
    {0x01D8, 'u'}, {0x01D9, 'U'}, {0x01DA, 'u'}, {0x01DB, 'U'}, {0x01DC, 'u'}, {0x01DE, 'A'},
    {0x01DF, 'a'}, {0x01E4, 'G'}, {0x01E5, 'g'}, {0x01E6, 'G'}, {0x01E7, 'g'}, {0x01E8, 'K'},
    {0x01E9, 'k'}, {0x01EA, 'O'}, {0x01EB, 'o'}, {0x01EC, 'O'}, {0x01ED, 'o'}, {0x01F0, 'j'},
    {0x0261, 'g'}, {0x02B9, '\''}, {0x02BA, '"'}, {0x02BC, '\''}, {0x02C4, '^'}, {0x02C8, '\''},
    {0x02C9, 0xAF}, {0x02CA, 0xB4}, {0x02CB, '`'}, {0x02CD, '_'}, {0x02DA, 0xB0}, {0x0300, '`'},
    {0x0301, 0xB4}, {0x0302, '^'}, {0x0303, '~'}, {0x0304, 0xAF}, {0x0305, 0xAF}, {0x0308, 0xA8},
    {0x030A, 0xB0}, {0x030E, '"'}, {0x0327, 0xB8}, {0x0331, '_'}, {0x0332, '_'}, {0x037E, ';'},
    {0x0393, 'G'}, {0x0398, 'T'}, {0x03A3, 'S'}, {0x03A6, 'F'}, {0x03A9, 'O'}, {0x03B1, 'a'},
    {0x03B2, 0xDF}, {0x03B4, 'd'}, {0x03B5, 'e'}, {0x03BC, 0xB5}, {0x03C0, 'p'}, {0x03C3, 's'},
    {0x03C4, 't'}, {0x03C6, 'f'}, {0x04BB, 'h'}, {0x0589, ':'}, {0x066A, '%'}, {0x2000, ' '},
    {0x2001, ' '}, {0x2002, ' '}, {0x2003, ' '}, {0x2004, ' '}, {0x2005, ' '}, {0x2006, ' '},
    {0x2010, '-'}, {0x2011, '-'}, {0x2017, '='}, {0x2024, 0xB7}, {0x2032, '\''}, {0x2035, '`'},
    {0x2044, '/'}, {0x2070, 0xB0}, {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'},
    {0x2078, '8'}, {0x207F, 'n'}, {0x2080, '0'}, {0x2081, '1'}, {0x2082, '2'}, {0x2083, '3'},
    {0x2084, '4'}, {0x2085, '5'}, {0x2086, '6'}, {0x2087, '7'}, {0x2088, '8'}, {0x2089, '9'},
    {0x20A1, 0xA2}, {0x20A4, 0xA3}, {0x20A7, 'P'}, {0x2102, 'C'}, {0x2107, 'E'}, {0x210A, 'g'},
    {0x210B, 'H'}, {0x210C, 'H'}, {0x210D, 'H'}, {0x210E, 'h'}, {0x2110, 'I'}, {0x2111, 'I'},
    {0x2112, 'L'}, {0x2113, 'l'}, {0x2115, 'N'}, {0x2118, 'P'}, {0x2119, 'P'}, {0x211A, 'Q'},
    {0x211B, 'R'}, {0x211C, 'R'}, {0x211D, 'R'}, {0x2124, 'Z'}, {0x2128, 'Z'}, {0x212A, 'K'},
    {0x212B, 0xC5}, {0x212C, 'B'}, {0x212D, 'C'}, {0x212E, 'e'}, {0x212F, 'e'}, {0x2130, 'E'},
    {0x2131, 'F'}, {0x2133, 'M'}, {0x2134, 'o'}, {0x2205, 0xD8}, {0x2212, '-'}, {0x2213, 0xB1},
    {0x2215, '/'}, {0x2216, '\\'}, {0x2217, '*'}, {0x2218, 0xB0}, {0x2219, 0xB7}, {0x221A, 'v'},
    {0x221E, '8'}, {0x2223, '|'}, {0x2229, 'n'}, {0x2236, ':'}, {0x223C, '~'}, {0x2248, 0x98},
    {0x2261, '='}, {0x2264, '='}, {0x2265, '='}, {0x226A, 0xAB}, {0x226B, 0xBB}, {0x22C5, 0xB7},
    {0x2302, 0xA6}, {0x2303, '^'}, {0x2310, 0xAC}, {0x2320, '('}, {0x2321, ')'}, {0x2329, '<'},
    {0x232A, '>'}, {0x2500, '-'}, {0x2502, 0xA6}, {0x250C, '+'}, {0x2510, '+'}, {0x2514, '+'},
    {0x2518, '+'}, {0x251C, '+'}, {0x2524, 0xA6}, {0x252C, '-'}, {0x2534, '-'}, {0x253C, '+'},
    {0x2550, '-'}, {0x2551, 0xA6}, {0x2552, '+'}, {0x2553, '+'}, {0x2554, '+'}, {0x2555, '+'},
    {0x2556, '+'}, {0x2557, '+'}, {0x2558, '+'}, {0x2559, '+'}, {0x255A, '+'}, {0x255B, '+'},
    {0x255C, '+'}, {0x255D, '+'}, {0x255E, 0xA6}, {0x255F, 0xA6}, {0x2560, 0xA6}, {0x2561, 0xA6},
    {0x2562, 0xA6}, {0x2563, 0xA6}, {0x2564, '-'}, {0x2565, '-'}, {0x2566, '-'}, {0x2567, '-'},
    {0x2568, '-'}, {0x2569, '-'}, {0x256A, '+'}, {0x256B, '+'}, {0x256C, '+'}, {0x2580, 0xAF},
    {0x2584, '_'}, {0x2588, 0xA6}, {0x258C, 0xA6}, {0x2590, 0xA6}, {0x2591, 0xA6}, {0x2592, 0xA6},
    {0x2593, 0xA6}, {0x25A0, 0xA6}, {0x263C, 0xA4}, {0x2758, '|'}, {0x3000, ' '}, {0x3008, '<'},
    {0x3009, '>'}, {0x300A, 0xAB}, {0x300B, 0xBB}, {0x301A, '['}, {0x301B, ']'}, {0x30FB, 0xB7},
    {0xFF01, '!'}, {0xFF02, '"'}, {0xFF03, '#'}, {0xFF04, '$'}, {0xFF05, '%'}, {0xFF06, '&'},
    {0xFF07, '\''}, {0xFF08, '('}, {0xFF09, ')'}, {0xFF0A, '*'}, {0xFF0B, '+'}, {0xFF0C, ','},
    {0xFF0D, '-'}, {0xFF0E, '.'}, {0xFF0F, '/'}, {0xFF10, '0'}, {0xFF11, '1'}, {0xFF12, '2'},
    {0xFF13, '3'}, {0xFF14, '4'}, {0xFF15, '5'}, {0xFF16, '6'}, {0xFF17, '7'}, {0xFF18, '8'},
    {0xFF19, '9'}, {0xFF1A, ':'}, {0xFF1B, ';'}, {0xFF1C, '<'}, {0xFF1D, '='}, {0xFF1E, '>'},
    {0xFF20, '@'}, {0xFF21, 'A'}, {0xFF22, 'B'}, {0xFF23, 'C'}, {0xFF24, 'D'}, {0xFF25, 'E'},
    {0xFF26, 'F'}, {0xFF27, 'G'}, {0xFF28, 'H'}, {0xFF29, 'I'}, {0xFF2A, 'J'}, {0xFF2B, 'K'},
    {0xFF2C, 'L'}, {0xFF2D, 'M'}, {0xFF2E, 'N'}, {0xFF2F, 'O'}, {0xFF30, 'P'}, {0xFF31, 'Q'},
    {0xFF32, 'R'}, {0xFF33, 'S'}, {0xFF34, 'T'}, {0xFF35, 'U'}, {0xFF36, 'V'}, {0xFF37, 'W'},
    {0xFF38, 'X'}, {0xFF39, 'Y'}, {0xFF3A, 'Z'}, {0xFF3B, '['}, {0xFF3C, '\\'}, {0xFF3D, ']'},
    {0xFF3E, '^'}, {0xFF3F, '_'}, {0xFF40, '`'}, {0xFF41, 'a'}, {0xFF42, 'b'}, {0xFF43, 'c'},
    {0xFF44, 'd'}, {0xFF45, 'e'}, {0xFF46, 'f'}, {0xFF47, 'g'}, {0xFF48, 'h'}, {0xFF49, 'i'},
    {0xFF4A, 'j'}, {0xFF4B, 'k'}, {0xFF4C, 'l'}, {0xFF4D, 'm'}, {0xFF4E, 'n'}, {0xFF4F, 'o'},
    {0xFF50, 'p'}, {0xFF51, 'q'}, {0xFF52, 'r'}, {0xFF53, 's'}, {0xFF54, 't'}, {0xFF55, 'u'},
    {0xFF56, 'v'}, {0xFF57, 'w'}, {0xFF58, 'x'}, {0xFF59, 'y'}, {0xFF5A, 'z'}, {0xFF5B, '{'},
    {0xFF5C, '|'}, {0xFF5D, '}'}, {0xFF5E, '~'}
};

// Tries the identity ranges first, then the 32-entry table by linear search (its codes are not
// ordered), then the sorted best-fit table. A unit in 0x80..0x9F is outside the identity range and
// maps back only where the first table holds it, e.g. 0x0081 at index 1 gives byte 0x81.
char FromUnicode(unsigned short u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  }
  const BestFit* end = kBestFit + sizeof kBestFit / sizeof kBestFit[0];
  const BestFit* fit = std::lower_bound(
      kBestFit, end, u, [](const BestFit& b, unsigned short c) { return b.code < c; });
  if (fit != end && fit->code == u) return static_cast<char>(fit->byte);
  return '?';  // nothing like it in the ANSI code page
}

// Trims the half-open range [from, to) of s by IsBlank, so from == to gives an empty string.
// Example: for "  a = b", Trim(s, 0, 4) moves from to 2 and to back to 3, giving "a".
std::string Trim(const std::string& s, size_t from, size_t to) {
  while (from < to && ProfileFile::IsBlank(s[from])) ++from;
  while (to > from && ProfileFile::IsBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

}  // namespace

// Neither '\r' nor '\n' is in the set: Parse has already cut lines at both, so no text reaches
// Classify with them.
bool ProfileFile::IsBlank(char c) {
  // 0x1A is the end-of-file mark that old editors leave at the end.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

namespace {

// Strips only a matching pair of the same quote at both ends: "\"x\"" gives x, but "\"x'" and a
// lone "\"" stay as they are, and inner quotes are kept.
std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    return v.substr(1, v.size() - 2);
  return v;
}

// Each byte becomes one little-endian unit, so the output is twice the input's length; this is the
// way back from Parse's decoding for every byte that FromUnicode maps to itself.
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

// Resets every member first, because SetValue calls it again on Serialise's output.
void ProfileFile::Parse(const std::string& bytes) {
  lines_.clear();
  bom_.clear();
  encoding_ = kAnsi;
  size_t start = 0;
  // Windows knows no other mark: a UTF-8 one is three bytes of the first
  // line, which then is no section header.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    encoding_ = kUtf16Le;
    start = 2;
  }
  bom_ = bytes.substr(0, start);

  const size_t width = encoding_ == kUtf16Le ? 2 : 1;
  const size_t n = bytes.size();
  // Reads the code unit at byte offset i; callers check i + width <= n first.
  auto unit = [&](size_t i) -> unsigned short {
    if (width == 1) return static_cast<unsigned char>(bytes[i]);
    return static_cast<unsigned short>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  size_t i = start;
  // A UTF-16 file of odd length stops here with one byte left, which goes to tail_; an empty file
  // gives no lines.
  while (i + width <= n) {
    Line line;
    size_t j = i;
    if (width == 1) {
      // ANSI text is kept as it is; only UTF-16 text is converted unit by unit below, lossily,
      // which is why raw is kept for writing back.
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
    // "\r\n" counts as one line end, and a lone '\r' or '\n' ends a line too. Example: "a\r\r\nb"
    // gives "a" (raw "a\r"), "" (raw "\r\n") and "b" with eol false.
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
  // A lone odd byte at the end of a UTF-16 file: kept, never interpreted.
  tail_ = bytes.substr(i);
}

std::string ProfileFile::Serialise() const {
  std::string out = bom_;
  for (const Line& line : lines_) out += line.raw;
  return out + tail_;
}

// The checks run in a fixed order: blank, ';' comment, '[' header, then the first '=' for a key.
// So "[a=b" is a header, and "a=b=c" has name "a" and value "b=c"; quotes stay until FindValue.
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
    // The name ends at the first ']', and what follows it is ignored; a
    // header without ']' names the rest of its line.
    size_t close = t.find(']', b + 1);
    line->kind = kSection;
    // Example: "[ Foo ] junk" gives the name "Foo".
    line->name = Trim(t, b + 1, close == std::string::npos ? t.size() : close);
    return;
  }
  size_t eq = t.find('=', b);
  if (eq == std::string::npos) {
    // A line without '=' is text: FindKey can match its name for writes and deletes, but reads
    // never return it as a value.
    line->kind = kText;
    line->name = Trim(t, b, t.size());
    return;
  }
  line->kind = kKey;
  line->name = Trim(t, b, eq);
  line->value = Trim(t, eq + 1, t.size());
}

// The text may hold line breaks (names and values are written as given);
// SetValue then reads the lines anew.
ProfileFile::Line ProfileFile::MakeLine(const std::string& text) const {
  Line line;
  line.text = text;
  line.eol = true;
  // The line always ends in "\r\n". In a UTF-16 file, text + "\r\n" is encoded as a whole. Text
  // that holds line breaks is still one Line here until SetValue parses again.
  line.raw = encoding_ == kUtf16Le ? EncodeUtf16(text + "\r\n") : text + "\r\n";
  Classify(&line);
  return line;
}

// Gives the line a line end so that a line can follow it (the last line of
// a file need not have one).
void ProfileFile::EndLine(size_t index) {
  // Only a line without a line end changes; at most the file's last line lacks one.
  Line& line = lines_[index];
  if (line.eol) return;
  line.raw += encoding_ == kUtf16Le ? EncodeUtf16("\r\n") : std::string("\r\n");
  line.eol = true;
}

// Returns the first matching header or -1; lookups and edits never reach a later section of the
// same name.
int ProfileFile::FindSection(const std::string& name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == kSection && EqualNoCase(lines_[i].name, name))
      return static_cast<int>(i);
  }
  return -1;
}

// Exclusive end: the index of the next header, or lines_.size() for the file's last section.
size_t ProfileFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != kSection) ++i;
  return i;
}

int ProfileFile::FindKey(size_t header, const std::string& key, bool with_value_only) const {
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line& line = lines_[i];
    // with_value_only set accepts only key lines; clear, it also accepts text lines, so writes and
    // deletes treat a bare name as the key it names.
    if (line.kind != kKey && (with_value_only || line.kind != kText)) continue;
    if (EqualNoCase(line.name, key)) return static_cast<int>(i);
  }
  return -1;
}

// Answers from the first matching section and the first matching key only; the value is unquoted
// here and nowhere else.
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
    // Text lines are left out here, though SectionEntries lists them.
    if (lines_[i].kind == kKey && !lines_[i].name.empty()) {
      *list += lines_[i].name;
      *list += '\0';
    }
  }
  return true;
}

// Key lines are rebuilt as trimmed name, '=', trimmed value (quotes kept), and text lines as their
// trimmed text. Example: "  a = \"x\" " gives a="x". Blank and comment lines are skipped.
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
  // Returns false only when Set reports that nothing changed, which lets WriteLocked skip writing
  // the file.
  if (!Set(section, key, value)) return false;
  // A written line break makes lines of its own, which later lookups see.
  if ((section + key + value).find_first_of("\r\n") != std::string::npos) Parse(Serialise());
  return true;
}

bool ProfileFile::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  // A missing section is added at the end of the file: its header, then the key line.
  int header = FindSection(section);
  if (header < 0) {
    // The current last line gets a line end, so the header starts on a line of its own.
    if (!lines_.empty())
      EndLine(lines_.size() - 1);
    else if (!bom_.empty())
      // Windows counts a UTF-16 mark with nothing after it as a line of a
      // file that does not end in a line end: the header goes on the next.
      lines_.push_back(MakeLine(""));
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
    // Keeps everything up to and including the first '='. A text line has no '=', so its trimmed
    // name is used instead, and it becomes a key line.
    if (line.kind == kKey)
      text = line.text.substr(0, line.text.find('=') + 1) + value;
    else
      text = line.name + "=" + value;
    // A line that is the same but lacks a line end is still rebuilt, so that it gains "\r\n".
    if (text == line.text && line.eol) return false;
    line = MakeLine(text);
    return true;
  }
  // A new key goes right after the last key of its section, as Windows
  // places it: the comments and blank lines that close the section stay
  // after it. In a section without keys it goes after the last line that is
  // not blank.
  size_t after = header;
  // Zero can stand for "no key", since any line of the section has an index of at least header + 1
  // >= 1.
  size_t last_key = 0;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind != kBlank) after = i;
    if (lines_[i].kind == kKey || lines_[i].kind == kText) last_key = i;
  }
  // Example: header at 2, key at 3, blank at 4, comment at 5, blank at 6, next header at 7: after
  // is first 5, then 3, so the new key goes in at 4, before the blank and the comment.
  if (last_key != 0) after = last_key;
  // The line at after may be the file's last line without a line end.
  EndLine(after);
  lines_.insert(lines_.begin() + after + 1, MakeLine(key + "=" + value));
  return true;
}

bool ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
  int header = FindSection(section);
  if (header < 0) return false;
  int k = FindKey(header, key, false);
  if (k < 0) return false;
  // Removes only the first match (a key or a text line); further lines of the same name remain.
  lines_.erase(lines_.begin() + k);
  return true;
}

// The header and every other line of the section go but its comment lines,
// which Windows leaves in the file.
bool ProfileFile::DeleteSection(const std::string& section) {
  int header = FindSection(section);
  if (header < 0) return false;
  const auto first = lines_.begin() + header;
  const auto last = lines_.begin() + SectionEnd(header);
  // remove_if keeps the section's comments in their order within [header, end). The header itself
  // is not a comment, so it goes; sections of the same name further down remain.
  lines_.erase(std::remove_if(first, last, [](const Line& line) { return line.kind != kComment; }),
               last);
  return true;
}

}  // namespace port
