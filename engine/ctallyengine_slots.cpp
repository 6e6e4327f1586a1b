// The control-system side of the engine: every change of a slot value is
// stored in the slot table and sent at once as a revertive; polls and
// queries are answered from the slot table; info writes are stored and
// published; after every tally message the source slots are derived and
// published.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bncs/ccommandtext.h"
#include "bncs/cinfotable.h"
#include "engine/ctallyengine.h"
#include "mixer/ctallybank.h"
#include "platform/paths.h"
#include "support/textutil.h"

namespace {

const int FIRST_SLOT = 1;
const int LAST_SLOT = 4096;
const int COMMAND_COPY = 512;
// Carries quoted blanks while an info write is split.
const char INFO_WRITE_SUBSTITUTE = 17;
// A slot text and its terminator as the slot table reads it (257), with
// room to spare for a text that the table cuts on writing.
const int SLOT_TEXT = 1024;

}  // namespace

bool ctallyengine::OpenSlotTable(const char* path, const char* dataFolder) {
  if (!table_) {
    table_.reset(new cinfotable());
    // Every derivation compares 120 slots: from memory, not the file. Each
    // change still reaches the file before it is published.
    table_->SetCacheMode(1);
    table_->SetWriteThrough(true);
  }
  slotFile_ = path ? path : "";
  if (dataFolder && dataFolder[0] != '\0') MakeDataFolder(dataFolder);
  storeFaultShown_ = false;
  if (table_->Open(path)) return true;
  AddMessage("!Error! - Slot data file %s cannot be opened: %s", slotFile_.c_str(),
             strerror(table_->OpenError()));
  AddMessage("!Error! - Slot values are kept in memory only and are lost when the driver stops");
  storeFaultShown_ = true;
  return false;
}

// Only the last level: the folder above it is the system path, which
// start-up has already found writable.
void ctallyengine::MakeDataFolder(const char* folder) {
  struct stat st;
  if (port_stat(folder, &st) == 0) return;
  if (port_mkdir(folder) == 0)
    AddMessage("Data folder created : %s", folder);
  else
    AddMessage("!Error! - Data folder %s cannot be created: %s", folder, strerror(errno));
}

void ctallyengine::StoreSlot(int slot, char* text) {
  if (!table_) return;
  bool stored = table_->WriteSlot(slot, text);
  // Slots outside the table are neither stored nor a fault of the file.
  if (slot < FIRST_SLOT || slot > LAST_SLOT) return;
  if (!stored && !storeFaultShown_) {
    AddMessage("!Error! - Slot %d cannot be written to %s: %s", slot, slotFile_.c_str(),
               strerror(table_->WriteError()));
    AddMessage(
        "!Error! - Slot values are kept in memory only until the data file takes them again");
    storeFaultShown_ = true;
  } else if (stored && storeFaultShown_ && !table_->FileBehind()) {
    AddMessage("Slot data file %s holds every slot value again", slotFile_.c_str());
    storeFaultShown_ = false;
  }
}

int ctallyengine::InfoWriteSlot(int slot) {
  if (slot == 4095) return 4096;
  if (slot == 4096) return 4095;
  return slot;
}

int ctallyengine::SendRevertive(int device, int slot, const char* text, int param, bool query,
                                bool last) {
  return hooks_.revertive ? hooks_.revertive(device, slot, text, param, query, last) : 0;
}

int ctallyengine::ProcessSlotUpdate(int slot, const char* value) {
  if (!table_ || !value) return 0;
  // A slot holds 255 characters: a longer text is cut before anything else,
  // so that the same long text again is no change, and what is shown, stored
  // and sent is what the slot holds.
  char text[SLOT_TEXT];
  CopyText(text, INFOTABLE_MAX_TEXT + 1, value);
  if (table_->SlotEquals(slot, text)) return 0;
  char old[SLOT_TEXT] = "";
  table_->ReadSlot(slot, old);

  if (diagnosticMode_) AddMessage("Update : Slot %d = %s, New = %s", slot, old, text);
  Trace(
      "*********************************************** ProcessSlotUpdate : Slot %d = Old = "
      "%s, New = %s",
      slot, old, text);
  StoreSlot(slot, text);
  int sent = SendRevertive(deviceNumber_, slot, text, 0, false, false);
  if (txrxMode_ == TXRX_TXRX) ++counters_.bncsTx;
  return sent;
}

void ctallyengine::HandleCsiCommand(const char* text) {
  ++counters_.bncsRx;
  if (!text) return;
  char copy[COMMAND_COPY + 1];
  snprintf(copy, sizeof copy, "%s", text);
  if (copy[0] == '\0') return;

  char action = copy[1];
  if (action == 'W') {
    HandleInfoWrite(copy);
    return;
  }
  if (action != 'P' && action != 'Q') return;

  // "IP device first last workstation". A command that names no range is
  // dropped; one without the workstation is answered to all (parameter 0).
  int numbers[4] = {0, 0, 0, 0};
  int count = strlen(copy) > 3 ? ccommandtext::ReadNumbers(copy + 3, numbers, 4) : 0;
  if (count < 3) return;
  int device = numbers[0];
  int first = numbers[1];
  int last = numbers[2];
  int workstation = numbers[3];

  if (device < 1 || device > 999) return;
  if (!table_ || device != deviceNumber_) return;
  if (first <= 0) first = FIRST_SLOT;
  if (last > LAST_SLOT) last = LAST_SLOT;
  if (last < first) return;

  bool query = action == 'Q';
  char value[SLOT_TEXT];
  for (int slot = first; slot <= last; ++slot) {
    value[0] = '\0';
    table_->ReadSlot(slot, value);
    SendRevertive(device, slot, value, workstation, query, slot == last);
    if (txrxMode_ == TXRX_TXRX) ++counters_.bncsTx;
  }
}

void ctallyengine::HandleInfoWrite(const char* text) {
  if (txrxMode_ != TXRX_TXRX || !text) return;
  ccommandtext command(text, INFO_WRITE_SUBSTITUTE);
  int device = command.Number(1);
  int slot = command.Number(3);
  if (device != deviceNumber_ || slot < FIRST_SLOT || slot > LAST_SLOT) return;

  char value[SLOT_TEXT];
  command.UnquotedText(2, value, sizeof value);

  int stored = InfoWriteSlot(slot);
  StoreSlot(stored, value);
  SendRevertive(deviceNumber_, stored, value, 0, false, false);
  ++counters_.bncsTx;
}

// After every STB and BTB message each source slot is handed to slot
// publishing in ascending order, changed or not; publishing compares with
// the slot table in memory, so an unchanged slot costs a comparison.
void ctallyengine::UpdateSourceTally() {
  csourcetally::Source sources[SOURCE_SLOTS + 1];
  tally_.Derive(meBankMode_ != 0, sources);
  for (int s = 1; s <= SOURCE_SLOTS; ++s) {
    const csourcetally::Source& source = sources[s];
    if (source.bank > 0) {
      // The M/E bank says where it found the source (its own trace line).
      banks_[source.bank]->IsOnAir(static_cast<uint32_t>(s));
      Trace("+++ Source %d is live on M/E bank %d via output %d at PGM source slot %d", s,
            source.bank, source.output, source.programmeRow);
    }
    const char* value = source.onAir ? "1" : "0";
    if (!table_ || table_->SlotEquals(s, value)) continue;
    ProcessSlotUpdate(s, value);
    if (hooks_.sourceChanged) hooks_.sourceChanged(s, source.onAir);
  }
}

bool ctallyengine::SourceOnAir(int source) const {
  return table_ && source >= 1 && source <= SOURCE_SLOTS && table_->SlotEquals(source, "1");
}
