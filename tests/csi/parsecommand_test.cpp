// The parser of incoming command texts: ParseCommand and the number reading
// of poll and query texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bncs/ccommandtext.h"
#include "bncs/ccsilink.h"
#include "tests/common/testenv.h"

TEST(ParseCommand, FamiliesNumbersAndText) {
  struct Case {
    std::string command;
    int family, n1, n2, n3;
    std::string text;
  };
  std::vector<Case> cases = {
      // "I" family: number 3 is the decimal value of token 4.
      {"IP 7 1 10 3", CSI_FAMILY_I, 7, 1, 3, "3"},
      {"IW 7 'on air' 12 3", CSI_FAMILY_I, 7, 0, 3, "3"},
      {"IR 007 005 '1' 'x y'", CSI_FAMILY_I, 7, 5, 0, "x y"},
      // Other families: number 3 is token 3; token 4 loses its quotes and
      // keeps the spaces inside them.
      {"RC 5 1 2 ',abc def' 42", CSI_FAMILY_R, 5, 1, 2, ",abc def"},
      {"GS 3 1 2 42", CSI_FAMILY_G, 3, 1, 2, "42"},
      {"RR 003 001 000", CSI_FAMILY_R, 3, 1, 0, ""},
      {"XY 1 2 3 4", CSI_FAMILY_OTHER, 1, 2, 3, "4"},
      {"iP 7 1 2 3", CSI_FAMILY_OTHER, 7, 1, 2, "3"},
      // A one-character text splits into nothing.
      {"I", CSI_FAMILY_I, 0, 0, 0, ""},
      // The character 172 stands for a space inside quotes and is shown as one.
      {"RC 1 2 3 'a\xac" "b'", CSI_FAMILY_R, 1, 2, 3, "a b"},
      // Numbers beyond int are held at its ends: wrapped, 4294967303 would
      // name device 7 and 4294967297 slot 1.
      {"IW 4294967303 'x' 4294967297 4294967297", CSI_FAMILY_I, INT_MAX, 0, INT_MAX, "4294967297"},
      {"RP 4294967303 4294967297 -4294967295", CSI_FAMILY_R, INT_MAX, INT_MAX, INT_MIN, ""},
      {"GS 2147483647 2147483648 -2147483649 x", CSI_FAMILY_G, INT_MAX, INT_MAX, INT_MIN, "x"},
      {"IP 7 4096 4097 -1", CSI_FAMILY_I, 7, 4096, -1, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int n1 = -1, n2 = -1, n3 = -1;
    char text[300] = "unchanged";
    EXPECT_EQ(ParseCommand(c.command.c_str(), &n1, &n2, &n3, text, sizeof text), c.family);
    EXPECT_EQ(n1, c.n1);
    EXPECT_EQ(n2, c.n2);
    EXPECT_EQ(n3, c.n3);
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST(ParseCommand, EmptyTextReturnsZeroAndTouchesNothing) {
  int n1 = 11, n2 = 12, n3 = 13;
  char text[8] = "keep";
  EXPECT_EQ(ParseCommand("", &n1, &n2, &n3, text, sizeof text), 0);
  EXPECT_EQ(ParseCommand(nullptr, &n1, &n2, &n3, text, sizeof text), 0);
  EXPECT_EQ(n1, 11);
  EXPECT_EQ(n2, 12);
  EXPECT_EQ(n3, 13);
  EXPECT_STREQ(text, "keep");
}

TEST(ParseCommand, DestinationsAreOptionalAndTextsAreBounded) {
  EXPECT_EQ(ParseCommand("GS 1 2 3 4", nullptr, nullptr, nullptr, nullptr, 0), CSI_FAMILY_G);

  // A small text destination gets a cut, terminated text.
  char small[4];
  ParseCommand("RC 1 2 3 'abcdefgh'", nullptr, nullptr, nullptr, small, sizeof small);
  EXPECT_STREQ(small, "abc");

  // Texts far beyond every limit: no overrun, a defined result.
  std::string huge = "IW 1 '" + std::string(2000, 'q') + "' 4 5";
  char text[300];
  int n1 = 0;
  EXPECT_EQ(ParseCommand(huge.c_str(), &n1, nullptr, nullptr, text, sizeof text), CSI_FAMILY_I);
  EXPECT_EQ(n1, 1);
  std::string many(2000, ' ');
  many[0] = 'R';
  EXPECT_EQ(ParseCommand(many.c_str(), &n1, nullptr, nullptr, text, sizeof text), CSI_FAMILY_R);
  EXPECT_EQ(n1, 0);
}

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
      {"4294967303 4294967297 -4294967295 2147483648", 4, {INT_MAX, INT_MAX, INT_MIN, INT_MAX}},
  };
  for (const Case& c : cases) {
    int n[4] = {0, 0, 0, 0};
    EXPECT_EQ(ccommandtext::ReadNumbers(c.text, n, 4), c.count) << c.text;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(n[i], c.n[i]) << c.text << " #" << i;
  }
  EXPECT_EQ(ccommandtext::ReadNumbers(nullptr, nullptr, 4), 0);
}
