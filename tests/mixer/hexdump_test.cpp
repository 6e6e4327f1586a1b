// HexDump: one trace line per 16 bytes, fixed columns, at most 8192 bytes;
// the lines themselves (FormatHexLine).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mixer/hexdump.h"
#include "tests/mixer/testenv.h"

TEST(HexDump, FullLineHasOffsetHexColumnAndCharacters) {
  const unsigned char bytes[16] = {'A', 'b', ' ', '~', 0x00, 0x1F, 0x7F, 0x80,
                                   0xF1, 0xFF, '0', '9', '%', 's', '\n', 'z'};
  const std::vector<std::string> lines = CaptureStderrLines([&] { HexDump(bytes, 16); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "0000: 41 62 20 7e 00 1f 7f 80 f1 ff 30 39 25 73 0a 7a   "
            "Ab ~......09%s.z");
  EXPECT_EQ(lines[0].size(), 72u);
}

TEST(HexDump, PartialLastLineIsPaddedToTheCharacterColumn) {
  std::vector<unsigned char> bytes(17, 'x');
  bytes[16] = 'Q';
  const std::vector<std::string> lines = CaptureStderrLines([&] { HexDump(bytes.data(), 17); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "0010: 51 " + std::string(47, ' ') + "Q");
}

TEST(HexDump, LengthIsCutTo8192AndZeroWritesNothing) {
  std::vector<unsigned char> bytes(10000, 0x42);
  const std::vector<std::string> lines =
      CaptureStderrLines([&] { HexDump(bytes.data(), 10000); });
  ASSERT_EQ(lines.size(), 512u);
  EXPECT_EQ(lines.back().substr(0, 6), "1ff0: ");
  for (const std::string& line : lines) ASSERT_EQ(line.size(), 72u);

  EXPECT_TRUE(CaptureStderrLines([&] { HexDump(bytes.data(), 0); }).empty());
  EXPECT_TRUE(CaptureStderrLines([&] { HexDump(nullptr, 5); }).empty());
}

// The same line for the message list's dump of received bytes.
namespace {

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
  EXPECT_EQ(HexLine(std::string("\xf1\xff", 2), 0x1f90),
            "1f90: f1 ff " + std::string(44, ' ') + "..");
  // A full line is 72 characters.
  EXPECT_EQ(HexLine(std::string(16, '\x01'), 0).size(), 72u);
}

TEST(HexLine, NeverOverflowsASmallBuffer) {
  char small[10];
  memset(small, 'x', sizeof small);
  FormatHexLine(reinterpret_cast<const unsigned char*>("ABCDEFGHIJKLMNOP"), 16, 0, small,
                sizeof small);
  EXPECT_EQ(strlen(small), 9u);
  EXPECT_STREQ(small, "0000: 41 ");
}
