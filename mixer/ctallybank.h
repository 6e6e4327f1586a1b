// Tally state of one mixer bank: which rows (slot numbers 0 to 199) are
// tallied, at which column (M/E IdxHi) and bit (M/E IdxLo), and which of the
// bank's 8 outputs are flagged as on the programme. Bank 0 is the programme
// bank, banks 1 to 6 are the M/E banks.
#pragma once
#include <cstdint>

class ctallybank {
 public:
  enum { ROWS = 200, COLUMNS = 10, BITS = 4, OUTPUTS = 8 };
  enum {
    TALLY_STORED = 0,
    TALLY_BAD_ROW = -1,
    TALLY_BAD_COLUMN = -2,
    TALLY_BAD_BIT = -3,
    TALLY_BAD_OUTPUT = -4,
  };

  explicit ctallybank(int32_t bankId);
  virtual ~ctallybank();

  // Stores the low byte of value; refuses out-of-range indices with the
  // codes above (row checked first, then column, then bit).
  int32_t Set(uint32_t row, uint32_t column, uint32_t bit, uint32_t value);
  // True when any entry of the row is set; an M/E bank traces the first one.
  bool IsOnAir(uint32_t row) const;
  // Where the row is first tallied (column by column, bit by bit), as
  // IsOnAir finds it but without a trace; false when the row is not on air.
  bool FindTally(uint32_t row, int32_t* column, int32_t* bit) const;
  // Stores the low byte of value as the flag of one output (0 to 7).
  int32_t SetOutputStatus(uint32_t output, uint32_t value);
  bool AnyOutputStatus() const;
  int32_t BankId() const { return bankId_; }

 private:
  unsigned char entries_[ROWS][COLUMNS][BITS];
  unsigned char outputStatus_[OUTPUTS];
  int32_t bankId_;
};
