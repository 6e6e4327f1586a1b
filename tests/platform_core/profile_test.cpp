// The private profile functions beyond the recorded reference cases: the
// Windows results where the recording differs, in-place edits that keep
// every other byte, and files that are odd, damaged, huge or shared.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "coretestenv.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

const char kIni[] = "c:\\t\\x.ini";

class Profile : public coretest {
 protected:
  void SetUp() override {
    coretest::SetUp();
    ASSERT_EQ(0, port_mkdir("c:\\t"));
    native_ = port::MapPath(kIni);
  }
  void Put(const std::string& bytes) { WriteNativeFile(native_, bytes); }
  std::string File(bool* exists = nullptr) { return ReadNativeFile(native_, exists); }

  // A keyed read; the buffer has slack that must stay untouched.
  std::string Get(const char* sec, const char* key, const char* def = "def", DWORD size = 256,
                  DWORD* ret_out = nullptr) {
    std::vector<char> buf(size + 16, '\x55');
    DWORD ret = GetPrivateProfileStringA(sec, key, def, buf.data(), size, kIni);
    for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ('\x55', buf[i]) << "overrun at " << i;
    if (ret_out) *ret_out = ret;
    if (size == 0) return std::string();
    EXPECT_LT(ret, size);
    EXPECT_EQ('\0', buf[ret]);
    return std::string(buf.data(), ret);
  }
  // A list read (sections, keys or section entries): the bytes up to and
  // including the first pair of NULs, which must lie inside the buffer.
  std::string List(DWORD ret, const std::vector<char>& buf, DWORD size) {
    for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ('\x55', buf[i]) << "overrun at " << i;
    if (size < 2) return std::string(buf.data(), size);
    EXPECT_LT(ret, size);
    EXPECT_EQ('\0', buf[ret]);
    for (size_t i = 0; i + 1 < size; ++i) {
      if (buf[i] == '\0' && buf[i + 1] == '\0') return std::string(buf.data(), i + 2);
    }
    ADD_FAILURE() << "list without two closing NULs";
    return std::string(buf.data(), size);
  }
  std::string Keys(const char* sec, DWORD size = 256, DWORD* ret_out = nullptr) {
    std::vector<char> buf(size + 16, '\x55');
    DWORD ret = GetPrivateProfileStringA(sec, nullptr, "def", buf.data(), size, kIni);
    if (ret_out) *ret_out = ret;
    return List(ret, buf, size);
  }
  std::string Sections(DWORD size = 256, DWORD* ret_out = nullptr) {
    std::vector<char> buf(size + 16, '\x55');
    DWORD ret = GetPrivateProfileSectionNamesA(buf.data(), size, kIni);
    if (ret_out) *ret_out = ret;
    return List(ret, buf, size);
  }
  std::string Entries(const char* sec, DWORD size = 256, DWORD* ret_out = nullptr) {
    std::vector<char> buf(size + 16, '\x55');
    DWORD ret = GetPrivateProfileSectionA(sec, buf.data(), size, kIni);
    if (ret_out) *ret_out = ret;
    return List(ret, buf, size);
  }
  BOOL Write(const char* sec, const char* key, const char* value) {
    return WritePrivateProfileStringA(sec, key, value, kIni);
  }

  std::string native_;
};

// A string literal with its embedded NULs.
#define BYTES(lit) std::string(lit, sizeof(lit) - 1)

TEST_F(Profile, NamesMatchWithoutRegardToCaseInTheAnsiCodePage) {
  Put("[\xE9t\xE9]\r\n\xE9l\xE9=1\r\n[\x8A\xFF]\r\nk=2\r\n");
  EXPECT_EQ("1", Get("\xC9T\xC9", "\xC9L\xC9"));
  EXPECT_EQ("2", Get("\x9A\x9F", "K"));
  EXPECT_EQ("def", Get("\xE9t\xE9", "\xC9L")) << "different length, no match";
  ASSERT_TRUE(Write("\xC9T\xC9", "\xC9L\xC9", "3"));
  EXPECT_EQ("[\xE9t\xE9]\r\n\xE9l\xE9=3\r\n[\x8A\xFF]\r\nk=2\r\n", File());
}

TEST_F(Profile, EnumeratingNothingGivesAnEmptyList) {
  const std::string empty = BYTES("\0\0");
  EXPECT_EQ(empty, Keys("S"));  // no file
  EXPECT_EQ(empty, Sections());
  EXPECT_EQ(empty, Entries("S"));
  Put(";only\r\n;comments\r\n");
  EXPECT_EQ(empty, Sections());
  Put("[S]\r\n;c\r\n\r\n[T]\r\nk=1\r\n");
  DWORD ret = 99;
  EXPECT_EQ(empty, Keys("S", 256, &ret));
  EXPECT_EQ(0u, ret);
  EXPECT_EQ(empty, Keys("Nope"));
  EXPECT_EQ(empty, Entries("Nope"));
  EXPECT_EQ(BYTES("k\0\0"), Keys("t"));
  // A section read without a section leaves the buffer alone.
  std::vector<char> buf(8, '\x55');
  EXPECT_EQ(0u, GetPrivateProfileSectionA(nullptr, buf.data(), 8, kIni));
  EXPECT_EQ(std::vector<char>(8, '\x55'), buf);
}

TEST_F(Profile, ListsCutToTheBufferEndWithTwoNuls) {
  Put("[A]\r\n[BB]\r\nk=1\r\n[a]\r\n[CCC]\r\n");
  const std::string full = BYTES("A\0BB\0a\0CCC\0\0");
  for (DWORD size = 2; size <= 14; ++size) {
    SCOPED_TRACE(size);
    const std::string want = size >= full.size() ? full : full.substr(0, size - 2) + BYTES("\0\0");
    std::vector<char> buf(size + 16, '\x55');
    DWORD ret = GetPrivateProfileSectionNamesA(buf.data(), size, kIni);
    EXPECT_EQ(size >= full.size() ? 11u : size - 2, ret);  // a list that fits is whole
    EXPECT_EQ(want, std::string(buf.data(), want.size()));
    List(ret, buf, size);
    std::vector<char> buf2(size + 16, '\x55');
    EXPECT_EQ(ret, GetPrivateProfileStringA(nullptr, nullptr, "d", buf2.data(), size, kIni));
    EXPECT_EQ(buf, buf2);
  }
  std::vector<char> one(4, '\x55');
  EXPECT_EQ(0u, GetPrivateProfileSectionNamesA(one.data(), 1, kIni));
  EXPECT_EQ('\0', one[0]);
  EXPECT_EQ('\x55', one[1]);
  EXPECT_EQ(0u, GetPrivateProfileSectionNamesA(one.data(), 0, kIni));
  EXPECT_EQ(0u, GetPrivateProfileSectionNamesA(nullptr, 10, kIni));

  Put("[S]\r\nalpha=1\r\nbeta=22\r\n");
  DWORD ret = 0;
  EXPECT_EQ(BYTES("alpha\0be\0\0"), Keys("S", 10, &ret));
  EXPECT_EQ(8u, ret);
  EXPECT_EQ(BYTES("alpha=1\0b\0\0"), Entries("S", 11, &ret));
  EXPECT_EQ(9u, ret);
  EXPECT_EQ(BYTES("alpha=1\0beta=22\0\0"), Entries("S", 17, &ret));
  EXPECT_EQ(16u, ret);
}

TEST_F(Profile, ValuesAndDefaultsAreCutToTheBuffer) {
  const std::string big(1000, 'v');
  Put("[S]\r\nbig=" + big + "\r\nq=\"abcd\"\r\ns='ab'\r\n");
  DWORD ret = 0;
  EXPECT_EQ(std::string(9, 'v'), Get("S", "big", "def", 10, &ret));
  EXPECT_EQ(9u, ret);
  EXPECT_EQ(big, Get("S", "big", "def", 2000));
  // A quoted value of n characters fits a buffer of n+1 bytes.
  EXPECT_EQ("abcd", Get("S", "q", "def", 5));
  EXPECT_EQ("abc", Get("S", "q", "def", 4));
  EXPECT_EQ("ab", Get("S", "s", "def", 3));
  EXPECT_EQ("", Get("S", "q", "def", 1));
  EXPECT_EQ("", Get("S", "q", "def", 0, &ret));
  EXPECT_EQ(0u, ret);
  EXPECT_EQ(0u, GetPrivateProfileStringA("S", "q", "d", nullptr, 10, kIni));
  // Defaults: cut alike, trailing spaces (not tabs) dropped, quotes kept,
  // NULL as "".
  EXPECT_EQ("abc", Get("S", "none", "abcdef", 4));
  EXPECT_EQ("  x \t", Get("S", "none", "  x \t  "));
  EXPECT_EQ("", Get("S", "none", "   "));
  EXPECT_EQ("\"q\"", Get("S", "none", "\"q\" "));
  EXPECT_EQ("", Get("S", "none", nullptr));
  EXPECT_EQ("", Get("Nope", "none", nullptr));
  // A number read with a NULL key or section converts the first name of the
  // list that the text read gives; an empty list gives the default.
  EXPECT_EQ(0u, GetPrivateProfileIntA("S", nullptr, 42, kIni));
  EXPECT_EQ(0u, GetPrivateProfileIntA(nullptr, "q", 7, kIni));
  EXPECT_EQ(42u, GetPrivateProfileIntA("Nope", nullptr, 42, kIni));
  Put("[12]\r\n34=5\r\n");
  EXPECT_EQ(12u, GetPrivateProfileIntA(nullptr, nullptr, 7, kIni));
  EXPECT_EQ(34u, GetPrivateProfileIntA("12", nullptr, 7, kIni));
}

TEST_F(Profile, EmptyKeyNamesAreReadableButNotListed) {
  Put("[S]\r\na=b=c\r\n==x\r\n=y\r\n");
  EXPECT_EQ("=x", Get("S", ""));
  EXPECT_EQ("=x", Get("S", "  "));
  EXPECT_EQ(BYTES("a\0\0"), Keys("S"));
  EXPECT_EQ(BYTES("a=b=c\0==x\0=y\0\0"), Entries("S"));
}

// Where Windows reads a file otherwise than a tidy INI reader would: only
// spaces leave the names asked for, a header's name ends at its first ']'
// and needs none, and a UTF-8 byte order mark is part of the first line.
TEST_F(Profile, LookupsFindNamesAsWindowsDoes) {
  const std::string kBom = "\xEF\xBB\xBF";
  struct Case {
    std::string file;
    const char* sec;  // NULL: the list of section names
    const char* key;
    std::string want;
  };
  const Case cases[] = {
      {"[S]\r\nkey=1\r\n", "S", "\tkey", "def"},
      {"[S]\r\nkey=1\r\n", "S", "key\v", "def"},
      {"[S]\r\nkey=1\r\n", "\tS", "key", "def"},
      {"[a]b]\r\nk=1\r\n", "a", "k", "1"},
      {"[a]b]\r\nk=1\r\n", "a]b", "k", "def"},
      {"[S \t\r\nk=1\r\n", "S", "k", "1"},
      {"[S]\r\n  [c=z\r\nk=1\r\n", "c=z", "k", "1"},
      {kBom + "[S]\r\nk=1\r\n[T]\r\n", "S", "k", "def"},
      {kBom + "[S]\r\n[a]b]\r\n[c\r\n  [d=e\r\n", nullptr, nullptr, BYTES("a\0c\0d=e\0\0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    Put(c.file);
    EXPECT_EQ(c.want, c.sec ? Get(c.sec, c.key) : Sections());
  }
}

// Windows writes names (less their spaces) and values as given, line breaks
// included, and edits the file in place: a new key goes after the last key
// of its section, before the comments that close it, and deleting a section
// keeps its comments.
TEST_F(Profile, WritesEditAsWindowsDoes) {
  const std::string kBom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string before;
    const char* sec;
    const char* key;
    const char* value;
    std::string after;
  };
  const Case cases[] = {
      {"value with line breaks", "[S]\r\n", "S", "k", "a\nb\r\n[Evil]",
       "[S]\r\nk=a\nb\r\n[Evil]\r\n"},
      {"value with leading blanks", "[S]\r\nk=1\r\n", "S", "k", " \t\vv ", "[S]\r\nk= \t\vv \r\n"},
      {"names lose only spaces", "", " \tS\v ", " \tk\n ", "v", "[\tS\v]\r\n\tk\n=v\r\n"},
      {"file of a byte order mark only", kBom, "s", "k", "v", kBom + "\r\n[s]\r\nk=v\r\n"},
      {"file of a UTF-16 byte order mark only", "\xFF\xFE", "s", "k", "v",
       BYTES("\xFF\xFE\r\0\n\0[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0")},
      {"byte order mark before a header", kBom + "[s]\r\nk=1\r\n", "s", "k", "2",
       kBom + "[s]\r\nk=1\r\n[s]\r\nk=2\r\n"},
      {"header name up to its first ]", "[a]b]\r\nk=1\r\n", "A", "k", "2", "[a]b]\r\nk=2\r\n"},
      {"header without ]", "[S \r\nk=1\r\n", "s", "k", "2", "[S \r\nk=2\r\n"},
      {"new key before closing comments", "[S]\r\na=1\r\n;c1\r\n  ;c2\r\n\r\n[T]\r\n", "S", "b",
       "2", "[S]\r\na=1\r\nb=2\r\n;c1\r\n  ;c2\r\n\r\n[T]\r\n"},
      {"new comment after the last key", "[S]\r\nz=\r\na=\r\n;b=\r\n;y=\r\n", "S", ";c", "",
       "[S]\r\nz=\r\na=\r\n;c=\r\n;b=\r\n;y=\r\n"},
      {"section delete keeps comments", ";c0\r\n[S]\r\n;c1\r\nk=1\r\n  ;c2\r\n[T]\r\n;c3\r\n", "S",
       nullptr, nullptr, ";c0\r\n;c1\r\n  ;c2\r\n[T]\r\n;c3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.before);
    ASSERT_TRUE(Write(c.sec, c.key, c.value));
    EXPECT_EQ(c.after, File());
  }
}

// In a section without keys a new key goes after its last line that is not
// blank (a comment included); the blank lines that separate it from the
// next section stay after it. A line without '=' counts as a key.
TEST_F(Profile, NewKeyGoesAfterTheLastKeyOfItsSection) {
  Put(";top\r\n\r\n[S]\r\n\r\n[T]\r\n");
  ASSERT_TRUE(Write("s", "a", "1"));
  EXPECT_EQ(";top\r\n\r\n[S]\r\na=1\r\n\r\n[T]\r\n", File());
  ASSERT_TRUE(Write("T", "b", "2"));
  EXPECT_EQ(";top\r\n\r\n[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", File());
  Put("[S]\r\n;c\r\n\r\n[T]\r\n");
  ASSERT_TRUE(Write("S", "a", "1"));
  EXPECT_EQ("[S]\r\n;c\r\na=1\r\n\r\n[T]\r\n", File());
  // Writing the name of a line without '=' gives it a value.
  Put("[S]\r\njustkey\r\n;c\r\n  \r\n");
  ASSERT_TRUE(Write("S", "other", "1"));
  EXPECT_EQ("[S]\r\njustkey\r\nother=1\r\n;c\r\n  \r\n", File());
  ASSERT_TRUE(Write("S", "JUSTKEY", "v"));
  EXPECT_EQ("[S]\r\njustkey=v\r\nother=1\r\n;c\r\n  \r\n", File());
}

TEST_F(Profile, EditsChangeOnlyTheLinesConcerned) {
  Put("[S]\r\n  a = 1  \r\nb=  \"q\"  \r\n;c\r\n\tjustkey\r\n\r\n[ T ]\r\nx = y\r\n");
  ASSERT_TRUE(Write("S", "b", "2"));
  EXPECT_EQ("[S]\r\n  a = 1  \r\nb=2\r\n;c\r\n\tjustkey\r\n\r\n[ T ]\r\nx = y\r\n", File());
  ASSERT_TRUE(Write("S", "A", "5"));
  EXPECT_EQ("[S]\r\n  a =5\r\nb=2\r\n;c\r\n\tjustkey\r\n\r\n[ T ]\r\nx = y\r\n", File());
  EXPECT_EQ("5", Get("s", "a"));
  ASSERT_TRUE(Write("S", "justkey", nullptr));
  EXPECT_EQ("[S]\r\n  a =5\r\nb=2\r\n;c\r\n\r\n[ T ]\r\nx = y\r\n", File());
  ASSERT_TRUE(Write("t", nullptr, nullptr));
  EXPECT_EQ("[S]\r\n  a =5\r\nb=2\r\n;c\r\n\r\n", File());
  // Deleting what is not there leaves the file alone.
  ASSERT_TRUE(Write("S", "nokey", nullptr));
  ASSERT_TRUE(Write("Nope", nullptr, nullptr));
  EXPECT_EQ("[S]\r\n  a =5\r\nb=2\r\n;c\r\n\r\n", File());
}

TEST_F(Profile, LineFeedFilesAndMissingFinalLineEnd) {
  Put("[S]\na=1\nb=2\n");
  EXPECT_EQ("2", Get("S", "b"));
  ASSERT_TRUE(Write("S", "a", "9"));
  EXPECT_EQ("[S]\na=9\r\nb=2\n", File());
  ASSERT_TRUE(Write("S", "c", "3"));
  EXPECT_EQ("[S]\na=9\r\nb=2\nc=3\r\n", File());
  ASSERT_TRUE(Write("T", "d", "4"));
  EXPECT_EQ("[S]\na=9\r\nb=2\nc=3\r\n[T]\r\nd=4\r\n", File());

  Put("[S]\r\na=1");
  EXPECT_EQ("1", Get("S", "a"));
  ASSERT_TRUE(Write("S", "b", "2"));
  EXPECT_EQ("[S]\r\na=1\r\nb=2\r\n", File());
  Put("[S]\r\na=1");
  ASSERT_TRUE(Write("S", "a", "2"));
  EXPECT_EQ("[S]\r\na=2\r\n", File());
  Put("[S]");
  ASSERT_TRUE(Write("S", "a", "1"));
  EXPECT_EQ("[S]\r\na=1\r\n", File());
  Put("[S]\ra=1\r");  // old Macintosh line ends
  EXPECT_EQ("1", Get("S", "a"));
  EXPECT_EQ(BYTES("S\0\0"), Sections());
}

// Only the UTF-16LE mark makes a file Unicode (a UTF-8 mark is but bytes of
// the first line: see above).
TEST_F(Profile, Utf16ByteOrderMark) {
  Put(BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\xAC\x20\r\0\n\0"));  // a=euro sign
  EXPECT_EQ("\x80", Get("S", "a"));
  ASSERT_TRUE(Write("T", "k", "\x80\x9C"));
  EXPECT_EQ(BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\xAC\x20\r\0\n\0"
              "[\0T\0]\0\r\0\n\0k\0=\0\xAC\x20\x53\x01\r\0\n\0"),
            File());
  EXPECT_EQ("\x80\x9C", Get("t", "K"));
  // Characters outside the ANSI code page: the best-fit character where
  // Windows has one (A with macron, fullwidth A), else '?'.
  Put(BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\x00\x01\x21\xFF\x3A\x04\r\0\n\0"));
  EXPECT_EQ("AA?", Get("S", "a"));
}

// A UTF-16 file cut after an odd number of bytes: what a write adds stays on
// the 2-byte grid (before the stray byte) and reads back; with the stray
// byte in front of it, the new lines were unreadable.
TEST_F(Profile, WritesToAUtf16FileWithAStrayOddByteReadBack) {
  const std::string lines = BYTES("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0" "1\0");
  for (const std::string& initial : {lines + "x", BYTES("\xFF\xFE") + "x"}) {
    SCOPED_TRACE(initial.size());
    Put(initial);
    ASSERT_TRUE(Write("T", "k", "2"));
    EXPECT_EQ("2", Get("T", "k"));
    ASSERT_TRUE(Write("S", "b", "3"));
    EXPECT_EQ("3", Get("S", "b"));
    EXPECT_EQ('x', File().back());
  }
  Put(lines + "x");
  ASSERT_TRUE(Write("T", "k", "2"));
  EXPECT_EQ(lines + BYTES("\r\0\n\0[\0T\0]\0\r\0\n\0k\0=\0" "2\0\r\0\n\0") + "x", File());
}

TEST_F(Profile, BinaryBytesAreKeptAndNeverBreakTheFile) {
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  junk += "\r\n";
  Put(junk + "[S]\r\nk=v\r\n" + junk);
  EXPECT_EQ("v", Get("S", "k"));
  Keys("S");
  Sections();
  Entries("S");
  ASSERT_TRUE(Write("S", "k", "w"));
  EXPECT_EQ(junk + "[S]\r\nk=w\r\n" + junk, File());
  ASSERT_TRUE(Write("Z", "n", "1"));
  EXPECT_EQ(junk + "[S]\r\nk=w\r\n" + junk + "[Z]\r\nn=1\r\n", File());
  EXPECT_EQ("1", Get("Z", "n"));
}

// Random files of INI-like bytes: reads stay in the buffer, a new section is
// appended after every original byte, and removing it gives the file back.
TEST_F(Profile, RandomFilesSurviveReadsAndWrites) {
  const char alphabet[] = "[]=;\"' \t\r\nab\0\xff\x1a";
  std::mt19937 rng(20261213);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    size_t len = rng() % 200;
    for (size_t i = 0; i < len; ++i) bytes += alphabet[rng() % (sizeof alphabet - 1)];
    Put(bytes);
    Get("a", "b", "def", 1 + rng() % 8);
    Keys("a", 2 + rng() % 8);
    Sections(2 + rng() % 8);
    Entries("b", 2 + rng() % 8);
    GetPrivateProfileIntA("a", "a", 5, kIni);
    ASSERT_TRUE(Write("Zs", "Key", "v1"));
    const std::string after = File();
    const bool ended = bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
    const std::string kept = ended ? bytes : bytes + "\r\n";
    ASSERT_EQ(kept + "[Zs]\r\nKey=v1\r\n", after);
    EXPECT_EQ("v1", Get("zs", "key"));
    ASSERT_TRUE(Write("Zs", "Key", "v2"));
    EXPECT_EQ(kept + "[Zs]\r\nKey=v2\r\n", File());
    ASSERT_TRUE(Write("Zs", nullptr, nullptr));
    EXPECT_EQ(kept, File());
  }
}

TEST_F(Profile, EndlessLinesAndHugeValues) {
  const std::string endless(2 * 1024 * 1024, 'x');
  Put(endless);
  EXPECT_EQ("def", Get("S", "a"));
  ASSERT_TRUE(Write("S", "a", "1"));
  EXPECT_EQ(endless + "\r\n[S]\r\na=1\r\n", File());
  EXPECT_EQ("1", Get("S", "a"));

  const std::string huge(300000, 'h');
  ASSERT_TRUE(Write("S", "huge", huge.c_str()));
  EXPECT_EQ(std::string(255, 'h'), Get("S", "huge"));
  EXPECT_EQ(huge, Get("S", "huge", "", 400000));
}

TEST_F(Profile, FileNameWithoutFolderIsInTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "a", "1", "CSI.INI"));
  EXPECT_EQ("[S]\r\na=1\r\n", ReadNativeFile(prefix() + "/drive_c/windows/CSI.INI"));
  char buf[16];
  EXPECT_EQ(1u, GetPrivateProfileStringA("s", "A", "", buf, sizeof buf, "csi.ini"));
  EXPECT_STREQ("1", buf);
  EXPECT_EQ(1u, GetPrivateProfileIntA("S", "a", 0, "c:\\WINDOWS\\Csi.Ini"));
}

TEST_F(Profile, FailedWritesChangeNothing) {
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a", "1", "c:\\t\\nofolder\\x.ini"));
  struct stat st;
  EXPECT_NE(0, port_stat("c:\\t\\nofolder", &st));
  Put("[S]\r\na=1\r\n");
  EXPECT_FALSE(Write(nullptr, "a", "2"));
  EXPECT_FALSE(Write(nullptr, nullptr, nullptr));
  EXPECT_EQ("[S]\r\na=1\r\n", File());
  // A folder where the file should be.
  ASSERT_EQ(0, port_mkdir("c:\\t\\dir.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a", "1", "c:\\t\\dir.ini"));
  char buf[8];
  EXPECT_EQ(1u, GetPrivateProfileStringA("S", "a", "d", buf, sizeof buf, "c:\\t\\dir.ini"));
  // A FIFO must not block the caller.
  const std::string fifo = port::MapPath("c:\\t\\fifo.ini");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(1u, GetPrivateProfileStringA("S", "a", "d", buf, sizeof buf, "c:\\t\\fifo.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a", "1", "c:\\t\\fifo.ini"));
  ASSERT_EQ(0, lstat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A read-only file stays as it is (root may write anyway).
  if (geteuid() != 0) {
    ASSERT_EQ(0, chmod(native_.c_str(), 0444));
    EXPECT_FALSE(Write("S", "a", "2"));
    EXPECT_EQ("[S]\r\na=1\r\n", File());
  }
}

TEST_F(Profile, ReplacingKeepsModeLinksAndLeavesNoTemporaryFiles) {
  Put("[S]\r\na=1\r\n");
  ASSERT_EQ(0, chmod(native_.c_str(), 0640));
  ASSERT_TRUE(Write("S", "a", "2"));
  struct stat st;
  ASSERT_EQ(0, stat(native_.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  std::vector<std::string> names;
  ASSERT_TRUE(port_listdir("c:\\t", &names));
  EXPECT_EQ(std::vector<std::string>{"x.ini"}, names);

  const std::string soft = port::MapPath("c:\\t\\link.ini");
  ASSERT_EQ(0, symlink("x.ini", soft.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "b", "3", "c:\\t\\LINK.INI"));
  ASSERT_EQ(0, lstat(soft.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("[S]\r\na=2\r\nb=3\r\n", File());

  // A hard link keeps sharing the content.
  const std::string hard = port::MapPath("c:\\t\\hard.ini");
  ASSERT_EQ(0, link(native_.c_str(), hard.c_str()));
  ASSERT_TRUE(Write("S", "c", "4"));
  EXPECT_EQ("[S]\r\na=2\r\nb=3\r\nc=4\r\n", ReadNativeFile(hard));
}

TEST_F(Profile, WritableFileInAFolderThatIsNotWritable) {
  Put("[S]\r\na=1\r\n");
  const std::string folder = port::MapPath("c:\\t");
  ASSERT_EQ(0, chmod(folder.c_str(), 0555));
  if (geteuid() != 0) {
    EXPECT_TRUE(Write("S", "a", "2"));
    EXPECT_TRUE(Write("S", "b", "3"));
  } else {
    // Permissions do not bind root: write as an unprivileged user that owns
    // the file but not the folder.
    ASSERT_EQ(0, chmod(root().c_str(), 0755));
    ASSERT_EQ(0, chown(native_.c_str(), 65534, 65534));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      bool ok = Write("S", "a", "2") && Write("S", "b", "3");
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  chmod(folder.c_str(), 0755);
  EXPECT_EQ("[S]\r\na=2\r\nb=3\r\n", File());
  std::vector<std::string> names;
  ASSERT_TRUE(port_listdir("c:\\t", &names));
  EXPECT_EQ(std::vector<std::string>{"x.ini"}, names);
}

TEST_F(Profile, EveryCallReadsTheFile) {
  Put("[S]\r\na=1\r\n");
  EXPECT_EQ("1", Get("S", "a"));
  Put("[S]\r\na=2\r\n");
  EXPECT_EQ("2", Get("S", "a"));
  Put("[S]\r\na=3\r\nb=4\r\n");
  ASSERT_TRUE(Write("S", "c", "5"));
  EXPECT_EQ("[S]\r\na=3\r\nb=4\r\nc=5\r\n", File());
}

// Writers in several threads and processes at once lose no key.
TEST_F(Profile, ConcurrentWritersKeepEveryKey) {
  const int kKeys = 25;
  auto writer = [&](int who) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "w" + std::to_string(who) + "_" + std::to_string(k);
      if (!WritePrivateProfileStringA("S", key.c_str(), "1", kIni)) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(writer(p) ? 0 : 1);
    children.push_back(pid);
  }
  bool ok2 = false, ok3 = false;
  std::thread t2([&] { ok2 = writer(2); });
  std::thread t3([&] { ok3 = writer(3); });
  t2.join();
  t3.join();
  EXPECT_TRUE(ok2 && ok3);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int who = 0; who < 4; ++who) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "w" + std::to_string(who) + "_" + std::to_string(k);
      EXPECT_EQ(1u, GetPrivateProfileIntA("S", key.c_str(), 0, kIni)) << key;
    }
  }
}

}  // namespace
