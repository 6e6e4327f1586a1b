/*
 * Checks the in-place C-string helpers, hex conversion, number scaling, byte search, serial
 * setting parsers and the library version query against fixed expectations. Most tests run a table
 * of cases. Each case copies its input into a local writable buffer before the call, because the
 * helpers rewrite their argument, then checks the result and streams the input so a failing row
 * names itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/extra/hexutil.h"
#include "support/extra/serialutil.h"
#include "support/libversion.h"
#include "support/textutil.h"

namespace {

// Each helper in the InPlaceTable matches this shape: it takes one writable buffer and changes the
// text where it lies.
typedef void (*TextFn)(char*);

TEST(TextUtilities, InPlaceTable) {
  struct Case {
    const char* name;
    TextFn fn;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"CutLineEnd", CutLineEnd, "line\r\nnext", "line"},
      {"CutLineEnd", CutLineEnd, "line\nnext", "line"},
      {"CutLineEnd", CutLineEnd, "plain", "plain"},
      {"CutExtension", CutExtension, "c:\\a.b\\report.txt", "c:\\a.b\\report"},
      {"CutExtension", CutExtension, ".hidden", ".hidden"},
      {"CutExtension", CutExtension, "noext", "noext"},
      {"StripFolder", StripFolder, "c:\\x/y\\report.txt", "report.txt"},
      {"StripFolder", StripFolder, "c:/x/", ""},
      {"StripFolder", StripFolder, "report.txt", "report.txt"},
      {"BaseName", BaseName, "c:\\x\\report.txt", "report"},
      {"BaseName", BaseName, "report.txt", "report"},
      {"BaseName", BaseName, "/a/b.c.d", "b.c"},
  };
  for (const Case& c : cases) {
    char text[64];
    // The helpers write into their argument, and a string literal must not be written, so each
    // input is first copied into a 64-byte buffer.
    snprintf(text, sizeof(text), "%s", c.in);
    c.fn(text);
    EXPECT_STREQ(text, c.out) << c.name << " of " << c.in;
  }
}

TEST(TextUtilities, IsWordInAnyCaseButNothingMoreOrLess) {
  const struct {
    const char* text;
    bool is;
  } cases[] = {{"timer", true}, {"TiMeR", true}, {"time", false}, {"timers", false},
               {" timer", false}, {"", false}, {nullptr, false}};
  // The null case streams "(null)" instead of the pointer, because streaming a null char* to the
  // failure message is undefined.
  for (const auto& c : cases)
    EXPECT_EQ(IsWord(c.text, "timer"), c.is) << (c.text ? c.text : "(null)");
}

TEST(TextUtilities, RemoveChar) {
  char text[] = "a,b,,c,";
  char* end = RemoveChar(text, ',');
  EXPECT_STREQ(text, "abc");
  // The returned pointer is the new terminator: "a,b,,c," shrinks to "abc", so it sits at text +
  // 3.
  EXPECT_EQ(end, text + 3);
  char counted[] = "--x-y--";
  // The return is the number of characters removed: "--x-y--" holds five dashes and leaves "xy".
  EXPECT_EQ(RemoveCharCounted(counted, '-'), 5);
  EXPECT_STREQ(counted, "xy");
}

TEST(TextUtilities, InsertFrontStaysInsideTheBuffer) {
  char text[10] = "world";
  EXPECT_TRUE(InsertFront(text, "hi ", sizeof(text)));
  EXPECT_STREQ(text, "hi world");
  EXPECT_FALSE(InsertFront(text, "xx", sizeof(text)));  // 10 characters + terminator
  EXPECT_STREQ(text, "hi world");
  // "xhi world" is nine characters; with its terminator it fills all ten bytes, so an insert that
  // uses the whole buffer exactly is accepted.
  EXPECT_TRUE(InsertFront(text, "x", sizeof(text)));
  EXPECT_STREQ(text, "xhi world");
}

TEST(TextUtilities, ReplaceExtension) {
  EXPECT_STREQ(ReplaceExtension("c:\\logs\\dev_007.dat", ".bak"), "c:\\logs\\dev_007.bak");
  EXPECT_STREQ(ReplaceExtension("noext", ".ini"), "noext.ini");
  std::string longPath(600, 'p');
  const char* result = ReplaceExtension(longPath.c_str(), ".ext");
  // A 600-character path comes back cut to 511 characters.
  EXPECT_EQ(strlen(result), 511u);
}

TEST(HexUtilities, HexToBytes) {
  struct Case {
    const char* in;
    int count;
    std::string bytes;
  };
  // Odd length is padded with a leading zero nibble: "abc" decodes as 0x0a 0xbc. A single non-hex
  // digit, as in "0g", makes the whole result 0 bytes.
  const Case cases[] = {
      {"007f80", 3, std::string("\x00\x7f\x80", 3)},
      {"abc", 2, std::string("\x0a\xbc", 2)},
      {"F", 1, std::string("\x0f", 1)},
      {"", 0, ""},
      {"0g", 0, ""},
  };
  for (const Case& c : cases) {
    char text[16];
    snprintf(text, sizeof(text), "%s", c.in);
    int n = HexToBytes(text);
    EXPECT_EQ(n, c.count) << c.in;
    // The bytes are compared only when the count matches, so a wrong count reports once instead of
    // also comparing the wrong span.
    if (n == c.count) {
      EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.bytes) << c.in;
    }
  }
  std::string tooLong(512, 'A');
  EXPECT_EQ(HexToBytes(&tooLong[0]), 0);
}

TEST(HexUtilities, PairsAndBack) {
  unsigned char bytes[8];
  // The five digits give three bytes: 0a, 1B (either case), then the lone trailing 2 as 0x02.
  EXPECT_EQ(HexPairsToBytes("0a1B2", bytes, 8), 3);
  EXPECT_EQ(bytes[0], 0x0a);
  EXPECT_EQ(bytes[1], 0x1b);
  EXPECT_EQ(bytes[2], 0x02);
  // Decoding stops at the capacity of 2 bytes, even though the input holds four pairs.
  EXPECT_EQ(HexPairsToBytes("00112233", bytes, 2), 2);
  EXPECT_EQ(HexPairsToBytes("zz", bytes, 2), 0);

  const unsigned char data[] = {0x00, 0x7f, 0x80, 0xff};
  char hex[9];
  EXPECT_EQ(BytesToHex(data, 4, hex, sizeof(hex)), 8);
  EXPECT_STREQ(hex, "007f80ff");
  char small[6];
  EXPECT_EQ(BytesToHex(data, 4, small, sizeof(small)), 4);  // whole bytes that fit
  EXPECT_STREQ(small, "007f");
  EXPECT_EQ(BytesToHex(data, 0, hex, sizeof(hex)), 0);
  EXPECT_EQ(BytesToHex(data, 4, hex, 0), 0);

  EXPECT_STREQ(BytesToHexText(data, 3), "00 7f 80");
  unsigned char many[400];
  memset(many, 0xab, sizeof(many));
  // 300 bytes of "ab" joined by single spaces give 300 * 2 + 299 = 899 characters.
  const char* text = BytesToHexText(many, 400);
  EXPECT_EQ(strlen(text), 899u);  // 300 bytes at most
}

TEST(HexUtilities, Scaling) {
  struct Case {
    const char* in;
    bool units;
    long value;
    const char* out;
  };
  // ScaleToThousands reads M as thousands and G as millions, so "1.5M" is 1500. ScaleToUnits reads
  // M as millions, and "3G" stops at 2147483647. Each call also rewrites the text as the resulting
  // number.
  const Case cases[] = {
      {"1.5M", false, 1500, "1500"},     {"2g", false, 2000000, "2000000"},
      {"12", false, 12, "12"},           {"1.5M", true, 1500000, "1500000"},
      {"-2.9M", false, -2900, "-2900"},  {"3G", true, 2147483647, "2147483647"},
      {"x", false, 0, "0"},
  };
  for (const Case& c : cases) {
    char text[32];
    snprintf(text, sizeof(text), "%s", c.in);
    long v = c.units ? ScaleToUnits(text, sizeof(text)) : ScaleToThousands(text, sizeof(text));
    EXPECT_EQ(v, c.value) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
  char tiny[3] = "1M";  // "1000" does not fit: cut, never overflowed
  EXPECT_EQ(ScaleToThousands(tiny, sizeof(tiny)), 1000);
  // The returned value keeps the full 1000 even though the rewritten text is cut to fit three
  // bytes.
  EXPECT_STREQ(tiny, "10");
}

TEST(HexUtilities, FindBytes) {
  const unsigned char buffer[] = {1, 2, 3, 1, 2, 4};
  const unsigned char pattern[] = {1, 2, 4};
  // The pattern 1,2,4 first matches at offset 3. A length of 5 cuts off the final 4, an empty
  // pattern finds nothing, and a buffer shorter than the pattern finds nothing.
  EXPECT_EQ(FindBytes(buffer, 6, pattern, 3), buffer + 3);
  EXPECT_EQ(FindBytes(buffer, 5, pattern, 3), nullptr);
  EXPECT_EQ(FindBytes(buffer, 6, pattern, 0), nullptr);
  EXPECT_EQ(FindBytes(buffer, 2, pattern, 3), nullptr);
}

TEST(SerialSettings, Table) {
  EXPECT_EQ(ParityFromText("Odd"), 1);
  EXPECT_EQ(ParityFromText("E"), 2);
  EXPECT_EQ(ParityFromText("M"), 3);
  EXPECT_EQ(ParityFromText("S"), 4);
  EXPECT_EQ(ParityFromText("N"), 0);
  EXPECT_EQ(ParityFromText(""), 0);
  // "1" and "1.0" both map to 0, and unknown text gives 255.
  EXPECT_EQ(StopBitsFromText("1"), 0);
  EXPECT_EQ(StopBitsFromText("1.5"), 1);
  EXPECT_EQ(StopBitsFromText("1.0"), 0);
  EXPECT_EQ(StopBitsFromText("2"), 2);
  EXPECT_EQ(StopBitsFromText("x"), 255);
}

TEST(LibraryVersion, TextAndNumber) {
  // 65646 is 0x0001006E in decimal, the same value the text-writing overload returns.
  EXPECT_EQ(GetLibraryVersion(), 65646);
  char text[LIBRARY_VERSION_TEXT_SIZE];
  EXPECT_EQ(GetLibraryVersion(text), 0x0001006E);
  EXPECT_STREQ(text, "1.00.111-A");
  char small[5] = "####";
  // With a size of 4, the text is cut to three characters plus a terminator, overwriting the
  // "####" fill.
  GetLibraryVersion(small, 4);
  EXPECT_STREQ(small, "1.0");
}

}  // namespace
