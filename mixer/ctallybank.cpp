/*
 * Keeps one bank's tally grid and output flags in fixed arrays zeroed at construction. The setters
 * check their indices and store only the low byte of the value, and the queries read those arrays
 * back by linear scan. A stored zero counts as not set, so writing 0 clears an entry or a flag.
 */
#include "mixer/ctallybank.h"

#include <cstring>

#include "support/trace.h"

ctallybank::ctallybank(int32_t bankId) : bankId_(bankId) {
  std::memset(entries_, 0, sizeof(entries_));
  std::memset(outputStatus_, 0, sizeof(outputStatus_));
}

ctallybank::~ctallybank() {}

int32_t ctallybank::Set(uint32_t row, uint32_t column, uint32_t bit, uint32_t value) {
  if (row >= ROWS) return TALLY_BAD_ROW;
  if (column >= COLUMNS) return TALLY_BAD_COLUMN;
  if (bit >= BITS) return TALLY_BAD_BIT;
  // Only the low byte counts: a value of 0x100 stores 0 and clears the entry, while 0x101 stores
  // 1.
  const unsigned char stored = static_cast<unsigned char>(value & 0xFF);
  TraceMessage("ctallybank(%d)::Set %d %d %d = %d", bankId_, static_cast<int>(row),
               static_cast<int>(column), static_cast<int>(bit), static_cast<int>(stored));
  entries_[row][column][bit] = stored;
  return TALLY_STORED;
}

bool ctallybank::IsOnAir(uint32_t row) const {
  int32_t column = 0, bit = 0;
  if (!FindTally(row, &column, &bit)) return false;
  // The programme bank is asked for every source on every message; only
  // the M/E banks say where they found the tally.
  if (bankId_ > 0) {
    TraceMessage("ctallybank(%d)::Source %d IsOnAir() at %d %d", bankId_, static_cast<int>(row),
                 static_cast<int>(column), static_cast<int>(bit));
  }
  return true;
}

bool ctallybank::FindTally(uint32_t row, int32_t* column, int32_t* bit) const {
  if (row >= ROWS) return false;
  // Columns are the outer loop and bits the inner one, so entries at column 2 bit 3 and column 5
  // bit 0 report column 2, bit 3.
  for (int c = 0; c < COLUMNS; ++c) {
    for (int b = 0; b < BITS; ++b) {
      if (entries_[row][c][b] == 0) continue;
      // Either out-pointer may be null when the caller only needs the yes or no.
      if (column) *column = c;
      if (bit) *bit = b;
      return true;
    }
  }
  return false;
}

int32_t ctallybank::SetOutputStatus(uint32_t output, uint32_t value) {
  if (output >= OUTPUTS) return TALLY_BAD_OUTPUT;
  const unsigned char stored = static_cast<unsigned char>(value & 0xFF);
  TraceMessage(
      "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! "
      "ctallybank(%d)::SetOutputStatus %d %d",
      bankId_, static_cast<int>(output), static_cast<int>(stored));
  outputStatus_[output] = stored;
  return TALLY_STORED;
}

bool ctallybank::AnyOutputStatus() const {
  for (int output = 0; output < OUTPUTS; ++output) {
    if (outputStatus_[output] != 0) return true;
  }
  return false;
}
