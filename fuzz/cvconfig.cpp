// The sectioned configuration file ("cvconfig.cfg") with any content:
// lookups with GetValue (which adds a missing value with its default) and
// writes with SetValue.
//
// Input: the bytes of the file. The section and key looked up are the first
// "[name]" of the file and the key of the first "key=" line after it (or
// fixed names when there are none), so that lookups meet the content.
//
// Checks beyond the sanitizers: a value written reads back, and a lookup of
// a value that is there adds nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzenv.h"
#include "storage/cparamvalue.h"

namespace {

const size_t VALUE_SIZE = 128;

// A name the file can hold and give back: not empty, within the file's
// limits, no characters that end it or mean something on a line.
bool Usable(const std::string& name, size_t limit) {
  if (name.empty() || name.size() > limit) return false;
  for (char c : name)
    if (c == '\0' || c == '\r' || c == '\n' || c == '[' || c == ']' || c == '=' || c == ';')
      return false;
  return true;
}

void PickNames(const std::string& bytes, std::string* section, std::string* key) {
  *section = "zv_section";
  *key = "zv_key";
  size_t open = bytes.find('[');
  if (open == std::string::npos) return;
  size_t close = bytes.find(']', open);
  if (close == std::string::npos) return;
  std::string name = bytes.substr(open + 1, close - open - 1);
  if (Usable(name, 40)) *section = name;
  size_t line = bytes.find('\n', close);
  size_t eq = line == std::string::npos ? std::string::npos : bytes.find('=', line);
  if (eq == std::string::npos) return;
  size_t start = bytes.rfind('\n', eq) + 1;
  name = bytes.substr(start, eq - start);
  if (Usable(name, 40)) *key = name;
}

std::string FileBytes(const char* file) {
  std::string bytes;
  FILE* in = fopen(file, "rb");
  if (in == nullptr) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  fclose(in);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = FuzzPath("cvconfig.cfg");
  const char* file = path.c_str();
  FILE* out = fopen(file, "wb");
  if (out == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);

  std::string section, key;
  PickNames(bytes, &section, &key);
  cparamvalue config;
  char value[VALUE_SIZE];
  char cramped[3];
  config.GetValue(file, section.c_str(), key.c_str(), value, "def", sizeof value);
  const std::string afterLookup = FileBytes(file);
  // A second lookup finds what the first one found or added.
  config.GetValue(file, section.c_str(), key.c_str(), cramped, "other", sizeof cramped);
  if (FileBytes(file) != afterLookup) abort();

  if (config.SetValue(file, section.c_str(), key.c_str(), "zv fuzz value") == 1 &&
      config.GetValue(file, section.c_str(), key.c_str(), value, "def", sizeof value) == 1 &&
      strcmp(value, "zv fuzz value") != 0)
    abort();
  config.GetValue(file, "zv_other", "k", value, nullptr, sizeof value);
  return 0;
}
