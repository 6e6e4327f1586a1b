// A small JSON reader for test data. Strings are byte strings: an escape
// \u0000..\u00ff stands for one byte, as in the INI reference cases.
#pragma once
#include <string>
#include <utility>
#include <vector>

class minijson {
 public:
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };

  // Parses a whole document; false (with *error) on malformed input.
  static bool Parse(const std::string& text, minijson* out, std::string* error);

  Type type() const { return type_; }
  bool is_null() const { return type_ == kNull; }
  bool boolean() const { return boolean_; }
  long long number() const { return number_; }
  const std::string& str() const { return str_; }
  const std::vector<minijson>& items() const { return items_; }
  // The member of an object, or a null value when it is missing.
  const minijson& operator[](const std::string& key) const;
  bool has(const std::string& key) const;

 private:
  friend class minijsonparser;
  Type type_ = kNull;
  bool boolean_ = false;
  long long number_ = 0;
  std::string str_;
  std::vector<minijson> items_;
  std::vector<std::pair<std::string, minijson>> members_;
};
