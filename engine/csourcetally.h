// Which of the 120 source slots are on air, by the tally rule: a source is
// on air when the programme bank (bank 0) tallies it, or, with M/E bank
// processing on, when an M/E bank whose output is selected on the programme
// bank tallies it and that bank has no output flagged by an output status
// message. M/E banks are tried in order 1 to 6, and within a bank the
// outputs 0 to 7; the first route found wins.
//
// The rule runs after every STB and BTB message, so it reads a mirror of
// the banks instead of the banks themselves: one on-air flag per row and one
// "any output flagged" flag per bank, which the owner refreshes after each
// change it makes to a bank. A derivation is then a walk over flags.
#pragma once
#include <cstdint>

class ctallybank;

class csourcetally {
 public:
  enum {
    BANKS = 7,
    ROWS = 200,
    SOURCES = 120,
    ME_BANKS = 6,
    ME_OUTPUTS = 8,
    // Programme-bank row of M/E bank 1, output 0 (class 5, super 0, source 0).
    FIRST_OUTPUT_ROW = 141,
  };

  // How one source is on air: directly on the programme bank (bank 0), or
  // through M/E bank `bank` whose output `output` is selected at programme
  // row `programmeRow`.
  struct Source {
    bool onAir;
    int bank;
    int output;
    int programmeRow;
  };

  csourcetally();

  // The row of this bank may have changed (after Set).
  void RowChanged(const ctallybank& bank, uint32_t row);
  // The output flags of this bank may have changed (after SetOutputStatus).
  void OutputsChanged(const ctallybank& bank);

  // Derives sources 1..120 into sources[1..120] (sources[0] is unused).
  void Derive(bool meBanks, Source sources[SOURCES + 1]) const;

 private:
  bool onAir_[BANKS][ROWS];
  bool anyOutput_[BANKS];
};
