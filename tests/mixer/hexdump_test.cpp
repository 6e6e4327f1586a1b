// HexDump: one trace line per 16 bytes, fixed columns, at most 8192 bytes.
#include <gtest/gtest.h>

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
