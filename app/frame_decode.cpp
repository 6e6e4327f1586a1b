// Mixer message decoding: STB messages fill the programme bank, BTB messages
// the M/E banks, output status messages flag M/E outputs; after every STB and
// BTB message the on-air state of the 120 source slots is derived again and
// handed to slot publishing.
#include "app/zelvanorFrame.h"
#include "mixer/ctallybank.h"
#include "mixer/kahunamessages.h"
#include "support/trace.h"

namespace {

const int SOURCE_SLOTS = 120;
const int ME_BANKS = 6;
const int ME_OUTPUTS = 8;
// Programme-bank row of M/E bank 1, output 0 (class 5, super 0, source 0).
const int ME_OUTPUT_FIRST_ROW = 141;

}  // namespace

int zelvanorFrame::SourceSlot(int cls, int super, int source) {
  switch (cls) {
    case 1:
      return source + 1;
    case 4:
      return source + 121;
    case 5:
      return source + 8 * super + 141;
    case 6:
      return source + 2 * super + 189;
    default:
      return 0;
  }
}

void zelvanorFrame::DecodeStbMessage(const unsigned char* message) {
  TraceMessage("%s ST",
               "----------------------------------------------------------------------------------"
               "------------------");
  int cls = message[kahuna::STB_CLASS];
  int super = message[kahuna::STB_SUPER];
  int source = kahuna::TwoByteNumber(message[kahuna::STB_SOURCE_HI], message[kahuna::STB_SOURCE_LO]);
  int onAir = kahuna::IsOnAir(message[kahuna::STB_FLAGS]) ? 1 : 0;
  int slot = SourceSlot(cls, super, source);
  if (slot != 0) {
    m_banks[0]->Set(static_cast<uint32_t>(slot), 0, 0, static_cast<uint32_t>(onAir));
    TraceMessage("PGM Bank (STB) - Class %d, Super %d, Source %d : Slot %d = %d", cls, super,
                 source, slot, onAir);
  }
  UpdateSourceTally();
  ++m_mixerRx;
}

void zelvanorFrame::DecodeBtbMessage(const unsigned char* message) {
  TraceMessage("%s BT",
               "----------------------------------------------------------------------------------"
               "------------------");
  ++m_mixerRx;
  if (message[kahuna::BTB_TYPE] == kahuna::BTB_TYPE_VALUE) {
    int me = message[kahuna::BTB_ME];
    int idxHi = message[kahuna::BTB_IDX_HI];
    int idxLo = message[kahuna::BTB_IDX_LO];
    int cls = message[kahuna::BTB_CLASS];
    int super = message[kahuna::BTB_SUPER];
    int source =
        kahuna::TwoByteNumber(message[kahuna::BTB_SOURCE_HI], message[kahuna::BTB_SOURCE_LO]);
    int onAir = kahuna::IsOnAir(message[kahuna::BTB_FLAGS]) ? 1 : 0;
    int slot = SourceSlot(cls, super, source);
    if (slot != 0 && me <= 5) {
      m_banks[me + 1]->Set(static_cast<uint32_t>(slot), static_cast<uint32_t>(idxHi),
                           static_cast<uint32_t>(idxLo), static_cast<uint32_t>(onAir));
      TraceMessage(
          "M/E Bank (BTB) - Class %d, M/E Bank %d, M/E IdxHi %d, M/E IdxLo %d, Super %d, Source "
          "%d : Slot %d = %d",
          cls, me + 1, idxHi, idxLo, super, source, slot, onAir);
    }
  }
  UpdateSourceTally();
  ++m_mixerRx;
}

void zelvanorFrame::DecodeOutputStatusMessage(const unsigned char* message) {
  ++m_mixerRx;
  int me = message[kahuna::OUTPUT_ME];
  if (message[kahuna::OUTPUT_TYPE] != kahuna::OUTPUT_TYPE_VALUE || me > 5) return;
  int output =
      kahuna::TwoByteNumber(message[kahuna::OUTPUT_NUMBER_HI], message[kahuna::OUTPUT_NUMBER_LO]);
  bool flag = kahuna::IsOnAir(message[kahuna::OUTPUT_FLAGS]);
  m_banks[me + 1]->SetOutputStatus(static_cast<uint32_t>(output), flag ? 1 : 0);
  if (flag) TraceMessage("ME %d, OP %d is PGM", me, output);
}

// A source is on air when the programme bank tallies it, or, with M/E bank
// processing on, when an M/E bank whose output is selected on the programme
// bank tallies it and that bank has no output flagged by an output status
// message. The first route found wins.
void zelvanorFrame::UpdateSourceTally() {
  for (int s = 1; s <= SOURCE_SLOTS; ++s) {
    bool onAir = m_banks[0]->IsOnAir(static_cast<uint32_t>(s));
    if (!onAir && m_meBankMode) {
      for (int m = 1; m <= ME_BANKS && !onAir; ++m) {
        if (m_banks[m]->AnyOutputStatus()) continue;
        for (int o = 0; o < ME_OUTPUTS; ++o) {
          int f = ME_OUTPUT_FIRST_ROW + 8 * (m - 1) + o;
          if (m_banks[0]->IsOnAir(static_cast<uint32_t>(f)) &&
              m_banks[m]->IsOnAir(static_cast<uint32_t>(s))) {
            TraceMessage("+++ Source %d is live on M/E bank %d via output %d at PGM source slot %d",
                         s, m, o, f);
            onAir = true;
            break;
          }
        }
      }
    }
    ProcessSlotUpdate(s, onAir ? "1" : "0");
  }
}
