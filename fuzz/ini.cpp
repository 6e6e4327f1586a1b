// INI files (private profile files) with any content: the file model's
// parsing, the lookups the driver makes (section names, sections, key lists,
// values, numbers) with roomy and with cramped buffers, and writes.
//
// Input: the bytes of the file.
//
// Checks beyond the sanitizers: parsing and writing back an unchanged file
// gives its exact bytes; a value written under a plain section and key name
// reads back, and is gone once its key is deleted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "fuzz/fuzzenv.h"
#include "platform/profile.h"
#include "platform/profilefile.h"

namespace {

const DWORD ROOMY = 4096;
const DWORD CRAMPED[] = {1, 2, 5};
const size_t NAMES = 3;
const char VALUE[] = "zv fuzz value";

std::vector<std::string> SplitList(const char* list, DWORD length) {
  std::vector<std::string> names;
  for (DWORD i = 0; i < length && names.size() < NAMES;) {
    std::string name(list + i);
    if (name.empty()) break;
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(name);
  }
  return names;
}

// Names that any INI reader keeps as they are: no blanks at the ends, no
// characters that mean something on a line.
bool Plain(const std::string& name) {
  if (name.empty() || name.size() > 60) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string Read(const std::string& section, const std::string& key, const char* file) {
  char value[ROOMY];
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "(none)", value, sizeof value, file);
  return value;
}

void Look(const std::string& section, const char* file) {
  char buffer[ROOMY];
  GetPrivateProfileSectionA(section.c_str(), buffer, ROOMY, file);
  for (DWORD size : CRAMPED) GetPrivateProfileSectionA(section.c_str(), buffer, size, file);
  DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, ROOMY, file);
  for (const std::string& key : SplitList(buffer, length)) {
    char value[ROOMY];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "def ", value, ROOMY, file);
    for (DWORD size : CRAMPED)
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "def ", value, size, file);
    GetPrivateProfileIntA(section.c_str(), key.c_str(), -7, file);
  }
}

void WriteAndReadBack(const std::string& section, const std::string& key, const char* file) {
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), VALUE, file)) return;
  if (!Plain(section) || !Plain(key)) return;
  if (Read(section, key, file) != VALUE) abort();
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file) &&
      Read(section, key, file) == VALUE) {
    // A second key of that name may still hold the value; only the first
    // one goes.
    char list[ROOMY];
    DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", list, ROOMY, file);
    size_t same = 0;
    for (DWORD i = 0; i < length; i += static_cast<DWORD>(strlen(list + i)) + 1)
      if (strcasecmp(list + i, key.c_str()) == 0) ++same;
    if (same == 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  port::ProfileFile model;
  model.Parse(bytes);
  if (model.Serialise() != bytes) abort();

  static const std::string path = FuzzPath("fuzz.ini");
  const char* file = path.c_str();
  FILE* out = fopen(file, "wb");
  if (out == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);

  char names[ROOMY];
  DWORD length = GetPrivateProfileSectionNamesA(names, ROOMY, file);
  char cramped[8];
  for (DWORD size : CRAMPED) GetPrivateProfileSectionNamesA(cramped, size, file);
  GetPrivateProfileStringA(nullptr, nullptr, "", cramped, 3, file);
  std::vector<std::string> sections = SplitList(names, length);
  for (const std::string& section : sections) Look(section, file);

  std::string section = sections.empty() ? "zv_new" : sections[0];
  char keys[ROOMY];
  length = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, ROOMY, file);
  std::vector<std::string> found = SplitList(keys, length);
  WriteAndReadBack(section, found.empty() ? "zv_key" : found[0], file);
  WriteAndReadBack("zv_new", "zv_key", file);
  return 0;
}
