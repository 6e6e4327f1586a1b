#include "engine/csourcetally.h"

#include <cstring>

#include "mixer/ctallybank.h"

csourcetally::csourcetally() {
  memset(onAir_, 0, sizeof onAir_);
  memset(anyOutput_, 0, sizeof anyOutput_);
}

void csourcetally::RowChanged(const ctallybank& bank, uint32_t row) {
  int id = bank.BankId();
  if (id < 0 || id >= BANKS || row >= ROWS) return;
  onAir_[id][row] = bank.FindTally(row, nullptr, nullptr);
}

void csourcetally::OutputsChanged(const ctallybank& bank) {
  int id = bank.BankId();
  if (id < 0 || id >= BANKS) return;
  anyOutput_[id] = bank.AnyOutputStatus();
}

void csourcetally::Derive(bool meBanks, Source sources[SOURCES + 1]) const {
  // The route of each M/E bank does not depend on the source: the first of
  // its outputs that the programme bank has on air, unless an output of the
  // bank is flagged. -1: the bank offers no route.
  int route[ME_BANKS + 1];
  for (int m = 1; m <= ME_BANKS; ++m) {
    route[m] = -1;
    if (anyOutput_[m]) continue;
    for (int o = 0; o < ME_OUTPUTS; ++o) {
      if (onAir_[0][FIRST_OUTPUT_ROW + ME_OUTPUTS * (m - 1) + o]) {
        route[m] = o;
        break;
      }
    }
  }
  for (int s = 1; s <= SOURCES; ++s) {
    Source& source = sources[s];
    source.onAir = onAir_[0][s];
    source.bank = 0;
    source.output = -1;
    source.programmeRow = 0;
    if (source.onAir || !meBanks) continue;
    for (int m = 1; m <= ME_BANKS; ++m) {
      if (route[m] < 0 || !onAir_[m][s]) continue;
      source.onAir = true;
      source.bank = m;
      source.output = route[m];
      source.programmeRow = FIRST_OUTPUT_ROW + ME_OUTPUTS * (m - 1) + route[m];
      break;
    }
  }
}
