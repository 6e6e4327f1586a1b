// Tally banks: index checks and result codes, on-air rows, output flags and
// the trace lines that name where a tally was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/ctallybank.h"
#include "tests/mixer/testenv.h"

TEST(Ctallybank, NewBankIsClear) {
  ctallybank bank(2);
  // Rows 200 to 204 are out of range, so this also shows that IsOnAir answers false for them.
  for (uint32_t row = 0; row < 205; ++row) EXPECT_FALSE(bank.IsOnAir(row)) << row;
  EXPECT_FALSE(bank.AnyOutputStatus());
  EXPECT_EQ(bank.BankId(), 2);
}

TEST(Ctallybank, SetChecksRowThenColumnThenBitAndStoresNothingWhenRefused) {
  struct Case {
    uint32_t row, column, bit;
    int32_t result;
  };
  // Valid ranges are row 0..199, column 0..9 and bit 0..3. Row is checked first (-1), then column
  // (-2), then bit (-3), so {200, 10, 4} gives -1 and {5, 10, 4} gives -2.
  const Case cases[] = {
      {0, 0, 0, 0},       {199, 9, 3, 0},      {200, 0, 0, -1},    {5, 10, 0, -2},
      {5, 0, 4, -3},      {200, 10, 4, -1},    {5, 10, 4, -2},     {0xFFFFFFFF, 0, 0, -1},
      {5, 0xFFFFFFFF, 0, -2}, {5, 0, 0xFFFFFFFF, -3},
  };
  for (const Case& c : cases) {
    ctallybank bank(1);
    std::vector<std::string> lines = CaptureStderrLines([&] {
      EXPECT_EQ(bank.Set(c.row, c.column, c.bit, 1), c.result)
          << c.row << " " << c.column << " " << c.bit;
    });
    if (c.result == 0) {
      // Only an accepted Set writes its trace line, which has the form "ctallybank(id)::Set row
      // column bit = value".
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "ctallybank(1)::Set " + std::to_string(c.row) + " " +
                              std::to_string(c.column) + " " + std::to_string(c.bit) + " = 1");
      EXPECT_TRUE(bank.IsOnAir(c.row));
    } else {
      EXPECT_TRUE(lines.empty());
      // A refused Set must leave every row off the air.
      for (uint32_t row = 0; row < ctallybank::ROWS; ++row) ASSERT_FALSE(bank.IsOnAir(row));
    }
  }
}

TEST(Ctallybank, RowIsOnAirWhileAnyEntryIsSetAndValueKeepsItsLowByte) {
  ctallybank bank(0);
  CaptureStderrLines([&] {
    bank.Set(5, 0, 0, 1);
    EXPECT_TRUE(bank.IsOnAir(5));
    EXPECT_FALSE(bank.IsOnAir(4));
    EXPECT_FALSE(bank.IsOnAir(6));
    bank.Set(5, 0, 0, 0);
    EXPECT_FALSE(bank.IsOnAir(5));

    // The row's last entry, column 9 bit 3, proves the on-air check covers the whole row.
    bank.Set(5, 9, 3, 1);
    EXPECT_TRUE(bank.IsOnAir(5));
    bank.Set(5, 9, 3, 256);  // low byte 0: clear
    EXPECT_FALSE(bank.IsOnAir(5));
    bank.Set(5, 9, 3, 0x1FF);  // low byte 255: set
    EXPECT_TRUE(bank.IsOnAir(5));
  });
}

// Row 7 has entries at (7,0) and (2,1), yet the trace names 2 1. The search therefore takes the
// lowest column first. Bank 0 never traces.
TEST(Ctallybank, MeBankTracesTheFirstSetEntryAndTheProgrammeBankNothing) {
  ctallybank me(3), programme(0);
  CaptureStderrLines([&] {
    me.Set(5, 9, 3, 1);
    me.Set(7, 7, 0, 1);
    me.Set(7, 2, 1, 1);
    programme.Set(7, 0, 0, 1);
  });
  EXPECT_EQ(CaptureStderrLines([&] { EXPECT_TRUE(me.IsOnAir(5)); }),
            std::vector<std::string>{"ctallybank(3)::Source 5 IsOnAir() at 9 3"});
  EXPECT_EQ(CaptureStderrLines([&] { EXPECT_TRUE(me.IsOnAir(7)); }),
            std::vector<std::string>{"ctallybank(3)::Source 7 IsOnAir() at 2 1"});
  EXPECT_TRUE(CaptureStderrLines([&] {
                EXPECT_TRUE(programme.IsOnAir(7));
                EXPECT_FALSE(me.IsOnAir(8));
                EXPECT_FALSE(me.IsOnAir(200));
              }).empty());
}

TEST(Ctallybank, FindTallyTellsWhereWithoutATrace) {
  ctallybank me(2);
  CaptureStderrLines([&] {
    me.Set(7, 7, 0, 1);
    me.Set(7, 2, 1, 1);
  });
  // The -1 values show whether FindTally wrote its outputs. The failed lookup of row 8 leaves them
  // at 2 and 1 from row 7.
  int32_t column = -1, bit = -1;
  EXPECT_TRUE(CaptureStderrLines([&] {
                EXPECT_TRUE(me.FindTally(7, &column, &bit));
                EXPECT_FALSE(me.FindTally(8, &column, &bit));
                EXPECT_FALSE(me.FindTally(200, nullptr, nullptr));
              }).empty());
  EXPECT_EQ(column, 2);
  EXPECT_EQ(bit, 1);
}

TEST(Ctallybank, OutputStatusFlags) {
  ctallybank bank(4);
  std::vector<std::string> lines = CaptureStderrLines([&] {
    // Output indexes run from 0 to 7, and anything else returns -4. A refused call writes no
    // trace, so exactly one line is expected.
    EXPECT_EQ(bank.SetOutputStatus(8, 1), -4);
    EXPECT_EQ(bank.SetOutputStatus(0xFFFFFFFF, 1), -4);
    EXPECT_FALSE(bank.AnyOutputStatus());
    EXPECT_EQ(bank.SetOutputStatus(7, 1), 0);
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(66, '!') + " ctallybank(4)::SetOutputStatus 7 1");
  EXPECT_TRUE(bank.AnyOutputStatus());
  CaptureStderrLines([&] {
    // Only the low byte counts, so 256 clears flag 7 and no flag remains set.
    EXPECT_EQ(bank.SetOutputStatus(7, 256), 0);  // low byte 0 clears the flag
  });
  EXPECT_FALSE(bank.AnyOutputStatus());
}
