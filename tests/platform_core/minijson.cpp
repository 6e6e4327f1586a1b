#include "minijson.h"

#include <cstdlib>

// Its state lives only for one call of Parse.
class minijsonparser {
 public:
  explicit minijsonparser(const std::string& t) : t_(t) {}

  bool Document(minijson* out, std::string* error) {
    bool ok = Value(out, 0);
    Space();
    if (ok && pos_ != t_.size()) ok = Fail("trailing characters");
    // The offset is where the cursor stopped: "[1,]" gives "unexpected character at offset 3".
    if (!ok) *error = error_ + " at offset " + std::to_string(pos_);
    return ok;
  }

 private:
  bool Fail(const std::string& why) {
    // Keeps the first message, which is the innermost failure.
    if (error_.empty()) error_ = why;
    return false;
  }
  void Space() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' ||
                                t_[pos_] == '\t'))
      ++pos_;
  }
  bool Literal(const char* word) {
    std::string w(word);
    // Near the end of the text the compared part is shorter than the word, so the comparison fails
    // and "tru" is rejected.
    if (t_.compare(pos_, w.size(), w) != 0) return Fail("bad literal");
    pos_ += w.size();
    return true;
  }
  bool String(std::string* out) {
    if (pos_ >= t_.size() || t_[pos_] != '"') return Fail("string expected");
    ++pos_;
    out->clear();
    while (pos_ < t_.size() && t_[pos_] != '"') {
      char c = t_[pos_++];
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= t_.size()) return Fail("bad escape");
      char e = t_[pos_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > t_.size()) return Fail("bad \\u escape");
          char* end = nullptr;
          std::string hex = t_.substr(pos_, 4);
          long code = strtol(hex.c_str(), &end, 16);
          if (*end != '\0' || code > 0xFF) return Fail("\\u escape beyond one byte");
          *out += static_cast<char>(code);
          pos_ += 4;
          break;
        }
        default: return Fail("bad escape");
      }
    }
    // The loop ran out of text before finding a closing quote.
    if (pos_ >= t_.size()) return Fail("unterminated string");
    ++pos_;
    return true;
  }
  bool Value(minijson* v, int depth) {
    // Each array or object level adds one to the depth, so nesting is limited to 65 levels.
    if (depth > 64) return Fail("nested too deeply");
    Space();
    if (pos_ >= t_.size()) return Fail("value expected");
    char c = t_[pos_];
    if (c == 'n') {
      // The type is set before the literal is checked; on failure the whole parse fails, so a
      // half-filled value never reaches the caller as a success.
      v->type_ = minijson::kNull;
      return Literal("null");
    }
    if (c == 't' || c == 'f') {
      v->type_ = minijson::kBool;
      v->boolean_ = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == '"') {
      v->type_ = minijson::kString;
      return String(&v->str_);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      char* end = nullptr;
      v->type_ = minijson::kNumber;
      // Base-10 integers only: for "1.5" the number stops at the '.', and at the top level
      // Document then reports "trailing characters at offset 1".
      v->number_ = strtoll(t_.c_str() + pos_, &end, 10);
      size_t len = static_cast<size_t>(end - (t_.c_str() + pos_));
      // A lone "-" consumes nothing and is rejected here.
      if (len == 0) return Fail("bad number");
      pos_ += len;
      return true;
    }
    if (c == '[') {
      v->type_ = minijson::kArray;
      ++pos_;
      Space();
      if (pos_ < t_.size() && t_[pos_] == ']') {
        ++pos_;
        return true;
      }
      for (;;) {
        // The element is added first so that it can be parsed in place.
        v->items_.emplace_back();
        if (!Value(&v->items_.back(), depth + 1)) return false;
        Space();
        if (pos_ < t_.size() && t_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < t_.size() && t_[pos_] == ']') {
          ++pos_;
          return true;
        }
        return Fail("',' or ']' expected");
      }
    }
    if (c == '{') {
      v->type_ = minijson::kObject;
      ++pos_;
      Space();
      if (pos_ < t_.size() && t_[pos_] == '}') {
        ++pos_;
        return true;
      }
      for (;;) {
        Space();
        std::string key;
        if (!String(&key)) return false;
        Space();
        if (pos_ >= t_.size() || t_[pos_] != ':') return Fail("':' expected");
        ++pos_;
        // Duplicate keys are all kept, in order; operator[] and has find only the first one.
        v->members_.emplace_back(key, minijson());
        if (!Value(&v->members_.back().second, depth + 1)) return false;
        Space();
        if (pos_ < t_.size() && t_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < t_.size() && t_[pos_] == '}') {
          ++pos_;
          return true;
        }
        return Fail("',' or '}' expected");
      }
    }
    return Fail("unexpected character");
  }

  // A reference to the caller's text, which must outlive the parser; Parse keeps both within one
  // call.
  const std::string& t_;
  size_t pos_ = 0;
  std::string error_;
};

bool minijson::Parse(const std::string& text, minijson* out, std::string* error) {
  *out = minijson();
  minijsonparser parser(text);
  return parser.Document(out, error);
}

const minijson& minijson::operator[](const std::string& key) const {
  // A missing key returns this shared default-constructed value rather than failing.
  static const minijson kNullValue;
  for (const auto& m : members_) {
    if (m.first == key) return m.second;
  }
  return kNullValue;
}

// Linear scan that stops at the first match.
bool minijson::has(const std::string& key) const {
  for (const auto& m : members_) {
    if (m.first == key) return true;
  }
  return false;
}
