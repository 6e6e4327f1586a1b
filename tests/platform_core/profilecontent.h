// The content of a private profile (INI) file, for comparing a file that the
// port layer edited in place with one that Wine wrote anew: Wine rewrites the
// whole file on every change (CRLF everywhere, blank lines dropped, blanks
// removed at line ends, inside "[ ]" and around '='), where Windows and the
// port layer change only the lines concerned.
#pragma once
#include <string>
#include <vector>

namespace inicontent {

namespace detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace detail

inline bool InWineForm(const std::string& f) {
  size_t pos = 0;
  while (pos < f.size()) {
    size_t crlf = f.find("\r\n", pos);
    if (crlf == std::string::npos) return false;
    std::string line = f.substr(pos, crlf - pos);
    pos = crlf + 2;
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) return false;
    if (detail::Trim(line) != line) return false;
    if (line[0] == '[') {
      const std::string name = line.substr(1, line.size() - 2);
      if (line.back() != ']' || detail::Trim(name) != name) return false;
    } else {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (eq > 0 && detail::IsBlank(line[eq - 1])) return false;
      if (eq + 1 < line.size() && detail::IsBlank(line[eq + 1])) return false;
    }
  }
  return true;
}

inline std::vector<std::string> Content(const std::string& f) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= f.size()) {
    size_t end = f.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = f.size();
    std::string line = detail::Trim(f.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    size_t close = line.rfind(']');
    size_t eq = line.find('=');
    if (line[0] == '[' && close != std::string::npos && close > 0)
      line = "[" + detail::Trim(line.substr(1, close - 1)) + "]";
    else if (eq != std::string::npos)  // Wine rewrites a comment with '=' as a key
      line = detail::Trim(line.substr(0, eq)) + "=" + detail::Trim(line.substr(eq + 1));
    out.push_back(line);
  }
  return out;
}

}  // namespace inicontent
