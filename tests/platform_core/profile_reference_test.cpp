// Replays the recorded reference cases of the private-profile functions
// (data/ini_reference_cases.json): each case starts from exact file bytes,
// makes its calls in order and compares what each call returned, wrote into
// the buffer and left in the file.
//
// The recording ran under a compatibility layer whose whole-file rewrite
// normalises files; where the file before a write was not already in that
// normal form (CRLF everywhere, no blank lines, no stray blanks), the file
// is compared by content: the sequence of trimmed section headers, entries
// and comments. A few recorded results are that layer's own behaviour, not
// that of Windows; they are skipped here and tested with the Windows result
// in profile_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coretestenv.h"
#include "minijson.h"
#include "profilecontent.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// A case name and the zero-based index of one operation in its ops list, with the reason that
// operation is not checked.
struct skipped {
  const char* case_name;
  int op;
  const char* why;
};

const skipped kSkipped[] = {
    {"read_case_insensitive_nonascii", 0, "no case folding beyond ASCII in the recording"},
    {"highbytes_write_names", 2, "no case folding beyond ASCII in the recording"},
    {"missing_section", 1, "key list of a missing section gave the default"},
    {"enum_sections_truncation", 9, "a list that fits exactly was reported as cut"},
    {"equals_in_value_and_empty_key", 2, "lines with an empty key name listed oddly"},
    {"equals_in_value_and_empty_key", 3, "second line with an empty key name dropped"},
    {"keys_with_brackets", 2, "a line starting with '[' but without ']' was no header"},
    {"keys_with_brackets", 5, "a line starting with '[' but without ']' was no header"},
    {"write_brackets_in_names", 3, "a header's name ran to its last ']'"},
    {"write_brackets_in_names", 4, "a header's name ran to its last ']'"},
    {"write_new_key_after_trailing_comment", 0, "new key after the comment closing the section"},
    {"write_value_blanks_and_quotes", 0, "leading blanks of a written value dropped"},
};

// Linear search over kSkipped; null when the pair is not listed.
const char* SkipReason(const std::string& name, int op) {
  for (const skipped& s : kSkipped) {
    if (name == s.case_name && op == s.op) return s.why;
  }
  return nullptr;
}

// Parses the case file once, on first use. loaded is set before parsing, so a parse failure is
// reported once, and later calls return doc as it stands without retrying.
const minijson& Cases() {
  static minijson doc;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    std::ifstream in(ZV_INI_CASES, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string error;
    if (!minijson::Parse(ss.str(), &doc, &error)) {
      ADD_FAILURE() << "cannot parse " << ZV_INI_CASES << ": " << error;
    }
  }
  return doc;
}

// Runs when the parameterised suite is instantiated, so the set of tests is fixed by the number of
// cases in the file.
std::vector<int> CaseIndexes() {
  std::vector<int> v;
  for (size_t i = 0; i < Cases()["cases"].items().size(); ++i) v.push_back(static_cast<int>(i));
  return v;
}

// A JSON null becomes a NULL argument. Other values point into the static doc, so the pointer
// stays valid for the call.
const char* Arg(const minijson& v) {
  return v.is_null() ? nullptr : v.str().c_str();
}

// Escapes every byte outside printable ASCII, and the backslash itself, as \xNN. For example "a\r"
// becomes "a\x0d", and a real backslash becomes \x5c, so it cannot be mistaken for an escape.
std::string Printable(const std::string& s) {
  std::string out;
  char tmp[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      snprintf(tmp, sizeof tmp, "\\x%02x", c);
      out += tmp;
    }
  }
  return out;
}

class ProfileReference : public coretest, public ::testing::WithParamInterface<int> {};

TEST_P(ProfileReference, Replay) {
  // The test parameter is the index of a case in the cases array.
  const minijson& c = Cases()["cases"].items()[GetParam()];
  const std::string name = c["name"].str();
  const std::string path = c["path"].str();
  // The ASSERT fails if c:\probe already exists, since port_mkdir then returns -1.
  ASSERT_EQ(0, port_mkdir("c:\\probe"));
  const std::string native = port::MapPath(path.c_str());
  // A null initial means the case starts with no file at all.
  bool exists = !c["initial"].is_null();
  if (exists) WriteNativeFile(native, c["initial"].str());

  int index = 0;
  for (const minijson& op : c["ops"].items()) {
    const int i = index++;
    const std::string kind = op["op"].str();
    SCOPED_TRACE(name + " op " + std::to_string(i) + " " + kind);
    // Snapshot of the file before the call: reads must leave it byte-identical, and it decides how
    // a write is compared.
    const std::string before = ReadNativeFile(native);
    const bool existed = exists;
    if (const char* why = SkipReason(name, i)) {
      // Still make the call, so that later operations see the same file.
      if (kind == "WritePrivateProfileStringA")
        WritePrivateProfileStringA(Arg(op["section"]), Arg(op["key"]), Arg(op["value"]),
                                   path.c_str());
      // Refreshes exists, so the next operation's existed is correct even after a skipped write.
      ReadNativeFile(native, &exists);
      (void)why;
      continue;
    }

    if (kind == "directory_exists") {
      struct stat st;
      // A directory_exists probe only compares 1 or 0 with ret; continue skips the file checks
      // below.
      bool dir = port_stat(op["path"].str().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      EXPECT_EQ(op["ret"].number(), dir ? 1 : 0);
      continue;
    }
    if (kind == "GetPrivateProfileIntA") {
      UINT ret = GetPrivateProfileIntA(Arg(op["section"]), Arg(op["key"]),
                                       static_cast<int>(op["default"].number()), path.c_str());
      EXPECT_EQ(static_cast<long long>(ret), op["ret"].number());
    } else if (kind == "WritePrivateProfileStringA") {
      BOOL ret = WritePrivateProfileStringA(Arg(op["section"]), Arg(op["key"]), Arg(op["value"]),
                                            path.c_str());
      EXPECT_EQ(op["ret"].number(), ret);
    } else {
      const DWORD size = static_cast<DWORD>(op["size"].number());
      // The 32 extra bytes, all filled with 0xAA, catch writes past size. touched ends one past
      // the last byte that changed, so for size 10 a write of bytes 0..9 gives 10 and passes.
      std::vector<char> buf(size + 32, static_cast<char>(0xAA));
      DWORD ret = 0;
      if (kind == "GetPrivateProfileStringA")
        ret = GetPrivateProfileStringA(Arg(op["section"]), Arg(op["key"]), Arg(op["default"]),
                                       buf.data(), size, path.c_str());
      else if (kind == "GetPrivateProfileSectionA")
        ret = GetPrivateProfileSectionA(Arg(op["section"]), buf.data(), size, path.c_str());
      else if (kind == "GetPrivateProfileSectionNamesA")
        ret = GetPrivateProfileSectionNamesA(buf.data(), size, path.c_str());
      else
        FAIL() << "unknown operation " << kind;
      // The return value is checked first; the buffer checks below then run on the same call.
      EXPECT_EQ(op["ret"].number(), static_cast<long long>(ret));
      size_t touched = 0;
      for (size_t b = 0; b < buf.size(); ++b) {
        if (buf[b] != static_cast<char>(0xAA)) touched = b + 1;
      }
      EXPECT_LE(touched, size) << "write past the end of the buffer";
      const std::string& expected = op["buffer"].str();
      // Only the first expected.size() bytes are compared with the recorded buffer; the rest is
      // covered by the overrun check.
      ASSERT_LE(expected.size(), buf.size());
      EXPECT_EQ(Printable(expected), Printable(std::string(buf.data(), expected.size())));
    }

    bool now_exists = false;
    const std::string after = ReadNativeFile(native, &now_exists);
    exists = now_exists;
    // A null file_after means the recording had no file after this operation.
    EXPECT_EQ(!op["file_after"].is_null(), now_exists);
    if (kind != "WritePrivateProfileStringA") {
      EXPECT_EQ(Printable(before), Printable(after)) << "a read changed the file";
      continue;
    }
    if (op["file_after"].is_null()) continue;
    const std::string& want = op["file_after"].str();
    // An exact byte match passes whatever form the file was in.
    if (after == want) continue;
    // With no file before, or a file already in normal form, the bytes must match. Otherwise only
    // the sequence of trimmed headers, entries and comments must match.
    if (!existed || inicontent::InWineForm(before)) {
      EXPECT_EQ(Printable(want), Printable(after));
    } else {
      EXPECT_EQ(inicontent::Content(want), inicontent::Content(after)) << "file: " << Printable(after);
    }
  }
}

// The case name becomes the test name, so names must be unique and hold only letters, digits and
// underscores, as gtest requires.
std::string CaseName(const ::testing::TestParamInfo<int>& info) {
  return Cases()["cases"].items()[info.param]["name"].str();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReference, ::testing::ValuesIn(CaseIndexes()), CaseName);

TEST(ProfileReferenceData, AllCasesPresent) {
  // Fixes the number of recorded cases and the ANSI code page the recording used.
  EXPECT_EQ(46u, Cases()["cases"].items().size());
  EXPECT_EQ(1252, Cases()["acp"].number());
}

}  // namespace
