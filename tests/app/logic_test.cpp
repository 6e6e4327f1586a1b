// The pure pieces of the driver: hex-dump lines, slot numbering, the number
// reading of poll and query texts, and the info-write slot mapping.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/commandtext.h"
#include "app/hexline.h"
#include "app/zelvanorFrame.h"

namespace {

// Formats one line into a buffer of HEXLINE_SIZE and returns it as a string, so each expectation
// can compare whole lines.
std::string HexLine(const std::string& bytes, unsigned offset) {
  char line[HEXLINE_SIZE];
  FormatHexLine(reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()), offset, line, sizeof line);
  return line;
}

}  // namespace

TEST(HexLine, FullAndPartialLinesHaveFixedColumns) {
  EXPECT_EQ(HexLine("ABCDEFGHIJKLMNOP", 0),
            "0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP");
  // Every byte group ends in a blank; then 50 - 3k blanks for k bytes.
  EXPECT_EQ(HexLine("QRST", 16), "0010: 51 52 53 54 " + std::string(38, ' ') + "QRST");
  // Non-printable bytes show as '.', a '%' stays as it is.
  EXPECT_EQ(HexLine(std::string("\x00\x25\x7f", 3), 0),
            "0000: 00 25 7f " + std::string(41, ' ') + ".%.");
  // The offset prints as four lowercase hex digits, and bytes above 0x7e show as '.' like control
  // bytes.
  EXPECT_EQ(HexLine(std::string("\xf1\xff", 2), 0x1f90),
            "1f90: f1 ff " + std::string(44, ' ') + "..");
  // A full line is 72 characters.
  EXPECT_EQ(HexLine(std::string(16, '\x01'), 0).size(), 72u);
}

TEST(HexLine, NeverOverflowsASmallBuffer) {
  char small[10];
  // The 'x' fill means strlen only passes if FormatHexLine wrote its own terminator inside the 10
  // bytes.
  memset(small, 'x', sizeof small);
  FormatHexLine(reinterpret_cast<const unsigned char*>("ABCDEFGHIJKLMNOP"), 16, 0, small,
                sizeof small);
  // Nine characters plus the terminator fill the buffer, so output stops after the first whole
  // byte group.
  EXPECT_EQ(strlen(small), 9u);
  EXPECT_STREQ(small, "0000: 41 ");
}

// The table implies class 1 gives source+1 and class 4 gives 121+source, both ignoring super.
// Class 5 gives 141+8*super+source, e.g. 141+8*5+7=188. Class 6 gives 189+2*super+source. Any
// other class gives 0.
TEST(SourceSlot, FollowsTheClassTable) {
  struct Case {
    int cls, super, source, slot;
  } cases[] = {
      {1, 0, 0, 1},     {1, 7, 4, 5},       {1, 0, 119, 120},   {1, 1, 255, 256},
      {4, 0, 0, 121},   {4, 9, 19, 140},    {5, 0, 0, 141},     {5, 5, 7, 188},
      {5, 2, 3, 160},   {6, 0, 0, 189},     {6, 3, 1, 196},     {0, 0, 5, 0},
      {2, 0, 5, 0},     {3, 1, 5, 0},       {7, 0, 5, 0},       {255, 0, 5, 0},
      {1, 0, 65279, 65280},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zelvanorFrame::SourceSlot(c.cls, c.super, c.source), c.slot)
        << "class " << c.cls << " super " << c.super << " source " << c.source;
}

// Reading stops at the first token that is not a whole number: "12abc" and a lone "-" end it.
// Too-large values clamp to INT_MAX or INT_MIN.
TEST(CommandNumbers, ReadLikeScanfButNeverOverflow) {
  struct Case {
    const char* text;
    int count;
    int n[4];
  } cases[] = {
      {"12 1 3 7", 4, {12, 1, 3, 7}},
      {"  12   1\t3 7 99", 4, {12, 1, 3, 7}},
      {"12 -5 +3 7", 4, {12, -5, 3, 7}},
      {"12 1 3", 3, {12, 1, 3, 0}},
      {"12", 1, {12, 0, 0, 0}},
      {"", 0, {0, 0, 0, 0}},
      {"abc", 0, {0, 0, 0, 0}},
      {"12abc 4", 1, {12, 0, 0, 0}},
      {"12 - 3", 1, {12, 0, 0, 0}},
      {"99999999999999999999 1 2 3", 4, {INT_MAX, 1, 2, 3}},
      {"12 -99999999999999999999 2 3", 4, {12, INT_MIN, 2, 3}},
  };
  for (const Case& c : cases) {
    int n[4] = {0, 0, 0, 0};
    EXPECT_EQ(ReadCommandNumbers(c.text, n, 4), c.count) << c.text;
    // Only the first count slots are compared.
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(n[i], c.n[i]) << c.text << " #" << i;
  }
  // Null text and null output give zero numbers.
  EXPECT_EQ(ReadCommandNumbers(nullptr, nullptr, 4), 0);
}

TEST(InfoWriteSlot, SwapsTheLastTwoSlotsOnly) {
  // Only 4095 and 4096 trade places; every other slot maps to itself.
  EXPECT_EQ(InfoWriteSlot(4095), 4096);
  EXPECT_EQ(InfoWriteSlot(4096), 4095);
  EXPECT_EQ(InfoWriteSlot(1), 1);
  EXPECT_EQ(InfoWriteSlot(4094), 4094);
}
