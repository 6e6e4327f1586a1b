/*
 * Checks ctokenizer, which splits a line into a table of tokens at one separator character, and
 * the helpers that come with it. Split returns the index of the last token, not a count. SetQuote
 * has to come before Split to keep separators inside quotes, and the token readers undo that
 * protection afterwards. The tests also fix the limits on text, token and table size, the clamping
 * of the number readers, and StripQuotes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ctokenizer.h"
#include "support/textutil.h"

namespace {

// Reads indices 0 through last inclusive, so passing Split's result yields every token in the
// table.
std::vector<std::string> Tokens(ctokenizer& t, int last) {
  std::vector<std::string> out;
  for (int i = 0; i <= last; ++i) out.push_back(t.GetTokenText(i));
  return out;
}

TEST(ctokenizer, SplitTable) {
  struct Case {
    const char* text;
    char separator;
    char quote;
    int result;
    std::vector<std::string> tokens;
  };
  // A doubled separator gives an empty token between the two, and a leading or trailing one gives
  // an empty first or last token. With an unclosed quote the rest of the line stays one token, so
  // the result is 0.
  const Case cases[] = {
      {"a  b", ' ', 0, 2, {"a", "", "b"}},
      {"IW 001 'on air now' 17", ' ', '\'', 3, {"IW", "001", "'on air now'", "17"}},
      {"IW 001 'on air now' 17", ' ', 0, 5, {"IW", "001", "'on", "air", "now'", "17"}},
      {"c:/bncslogs/app/", '/', 0, 3, {"c:", "bncslogs", "app", ""}},
      {"/x", '/', 0, 1, {"", "x"}},
      {"'a b' 'c d'", ' ', '\'', 1, {"'a b'", "'c d'"}},
      {"'open quote runs on", ' ', '\'', 0, {"'open quote runs on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ctokenizer t;
    if (c.quote != 0) t.SetQuote(c.quote, static_cast<char>(0xAC));
    EXPECT_EQ(t.Split(c.text, c.separator), c.result);
    EXPECT_EQ(Tokens(t, c.result), c.tokens);
  }
}

TEST(ctokenizer, ShortTextChangesNothing) {
  ctokenizer t;
  // Texts under two characters return 0 and leave the previous table in place; only Reset empties
  // it.
  ASSERT_EQ(t.Split("ab cd", ' '), 1);
  EXPECT_EQ(t.Split("x", ' '), 0);
  EXPECT_EQ(t.Split("", ' '), 0);
  EXPECT_STREQ(t.GetTokenText(0), "ab");
  EXPECT_STREQ(t.GetTokenText(1), "cd");
  t.Reset();
  EXPECT_STREQ(t.GetTokenText(0), "");
}

TEST(ctokenizer, QuoteProtectionAndRestoring) {
  ctokenizer t;
  t.SetQuote('\'', 17);
  ASSERT_EQ(t.Split("IW 7 'a b  c' 12", ' '), 3);
  // GetTokenFloat copies without restoring; GetToken and GetTokenText restore.
  char raw[ctokenizer::TOKEN_SIZE];
  // Each space inside the quotes still shows as the character 17 given to SetQuote, doubled where
  // the spaces were doubled.
  t.GetTokenFloat(2, raw);
  EXPECT_EQ(std::string(raw), std::string("'a\x11" "b\x11\x11" "c'"));
  char text[ctokenizer::TOKEN_SIZE];
  // The quoted text is not a number, so the return is 0 while the buffer gets the restored spaces.
  EXPECT_EQ(t.GetToken(2, text), 0);
  EXPECT_STREQ(text, "'a b  c'");
  EXPECT_STREQ(t.GetTokenText(2), "'a b  c'");
  EXPECT_EQ(t.GetToken(1), 7);
  EXPECT_EQ(t.GetToken(3), 12);
  EXPECT_DOUBLE_EQ(t.GetTokenFloat(3), 12.0);
}

TEST(ctokenizer, Limits) {
  // At most 511 characters are looked at.
  {
    ctokenizer t;
    std::string text = std::string(300, 'a') + " " + std::string(210, 'b') + " tail";
    ASSERT_EQ(text.size(), 516u);
    // The first token reaches 299 characters: the split ends there.
    EXPECT_EQ(t.Split(text.c_str(), ' '), 0);
    EXPECT_EQ(std::string(t.GetTokenText(0)), std::string(299, 'a'));
    EXPECT_STREQ(t.GetTokenText(1), "");
  }
  {
    ctokenizer t;
    std::string text = std::string(200, 'a') + " " + std::string(310, 'b') + " tail";
    // The cut second token ends the split in the same way, so the result is 1 and index 2 stays
    // empty.
    EXPECT_EQ(t.Split(text.c_str(), ' '), 1);
    EXPECT_EQ(std::string(t.GetTokenText(1)), std::string(299, 'b'));
    EXPECT_STREQ(t.GetTokenText(2), "");
  }
  {
    ctokenizer t;
    std::string text =
        std::string(200, 'a') + " " + std::string(200, 'b') + " " + std::string(200, 'c');
    // 200 + 1 + 200 + 1 = 402: the third token gets the 109 characters left.
    EXPECT_EQ(t.Split(text.c_str(), ' '), 2);
    EXPECT_EQ(std::string(t.GetTokenText(2)), std::string(109, 'c'));
  }
  // 128 tokens at most: the separator that ends the 128th stops the split.
  {
    ctokenizer t;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "x,";
    // 200 pairs would give 201 tokens, the last one empty; the split stops instead, returning 128,
    // one past the last filled index.
    EXPECT_EQ(t.Split(text.c_str(), ','), 128);
    EXPECT_STREQ(t.GetTokenText(127), "x");
    EXPECT_STREQ(t.GetTokenText(128), "");  // outside the table
    EXPECT_EQ(t.GetToken(-1), 0);
  }
}

TEST(ctokenizer, DestinationIsCutToItsSize) {
  ctokenizer t;
  ASSERT_EQ(t.Split("12345678 x", ' '), 1);
  char small[5] = {'#', '#', '#', '#', '#'};
  // The number comes from the whole token, while the copy is cut to 3 characters plus terminator,
  // and small[4] keeps its '#'.
  EXPECT_EQ(t.GetToken(0, small, 4), 12345678);
  EXPECT_STREQ(small, "123");
  EXPECT_EQ(small[4], '#');
}

// Numbers choose devices and slots: one beyond int must never read as a
// small valid number, as atoi's wrap would give on a 64-bit long.
TEST(ctokenizer, NumbersAreHeldAtTheEndsOfTheirRangeNeverWrapped) {
  struct Case {
    const char* text;
    int number;
    uint32_t unsignedNumber;
    size_t used;  // characters ReadNumber takes
  };
  // ReadNumber clamps to INT_MIN..INT_MAX, yet its end pointer passes every digit, as the 29-digit
  // case shows. ReadUnsigned caps the magnitude at 4294967295, then negates modulo 2^32: -12 gives
  // 4294967284 and -4294967295 gives 1. A sign with no digit after it reads nothing.
  const Case cases[] = {
      {"7", 7, 7u, 1},
      {"-12x", -12, 4294967284u, 3},
      {"+5", 5, 5u, 2},
      {"2147483647", INT_MAX, 2147483647u, 10},
      {"2147483648", INT_MAX, 2147483648u, 10},
      {"-2147483648", INT_MIN, 2147483648u, 11},
      {"-2147483649", INT_MIN, 2147483647u, 11},
      {"4294967295", INT_MAX, 4294967295u, 10},
      {"4294967297", INT_MAX, 4294967295u, 10},
      {"4294967303", INT_MAX, 4294967295u, 10},
      {"-4294967295", INT_MIN, 1u, 11},
      {"000000000000000000004096", 4096, 4096u, 24},
      {"99999999999999999999999999999", INT_MAX, 4294967295u, 29},
      {"", 0, 0u, 0},
      {"abc", 0, 0u, 0},
      {"-", 0, 0u, 0},
      {"+-3", 0, 0u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    EXPECT_EQ(ctokenizer::ReadNumber(c.text, &end), c.number);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
    EXPECT_EQ(ctokenizer::ReadUnsigned(c.text), c.unsignedNumber);
    ctokenizer t;
    // With an empty c.text the line ends in a separator, so token 1 is empty and the result is
    // still 1.
    ASSERT_EQ(t.Split((std::string("IW ") + c.text).c_str(), ' '), 1);
    EXPECT_EQ(t.GetToken(1), c.number);
    EXPECT_EQ(t.GetTokenUnsigned(1), c.unsignedNumber);
  }
  EXPECT_EQ(ctokenizer::ReadNumber(nullptr), 0);
  EXPECT_EQ(ctokenizer::ReadUnsigned(nullptr), 0u);
}

TEST(StripQuotes, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Stripping happens only when the text starts with the quote; a final quote is then dropped too.
  // A lone quote stays, and inner quotes remain.
  const Case cases[] = {
      {"'on air'", "on air"}, {"on air'", "on air'"}, {"'on air", "on air"},
      {"'", "'"},             {"''", ""},             {"", ""},
      {"plain", "plain"},     {"'a'b'", "a'b"},
  };
  for (const Case& c : cases) {
    char text[64];
    snprintf(text, sizeof(text), "%s", c.in);
    StripQuotes(text, '\'');
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

}  // namespace
