/*
 * Builds the engine rig. The constructor points every hook at a public vector or counter, then
 * sets device 1 and TxRx and creates the mixer parts, the queue and the slot table over a fresh
 * data file. Stb, Btb and Output build one message and hand it straight to DecodeMessage,
 * bypassing the queue and the framer. Receive goes through QueueBytes and DrainQueue as the
 * transport would. Slot and OnAirSources read results back from the slot table.
 */
#include "tests/engine/enginerig.h"

#include <cstdio>

#include "bncs/cinfotable.h"
#include "mixer/kahunamessages.h"
#include "tests/common/testenv.h"

// snprintf truncates anything past the 600-byte buffer. Example: device 1, slot 5, text "1" gives
// "IR 001 005 '1'". Wider numbers print in full, as in "IR 001 4095 'y'".
std::string RevertiveText(int device, int slot, const std::string& text) {
  char buffer[600];
  snprintf(buffer, sizeof buffer, "IR %03d %03d '%s'", device, slot, text.c_str());
  return buffer;
}

EngineRig::EngineRig() : engine_(new ctallyengine()) {
  dataFile_ = MakeTestFolder("engine") + "/dev_001.dat";
  ctallyengine::Hooks hooks;
  hooks.message = [this](const char* line) { messages.push_back(line); };
  hooks.trace = [this](const char* line) { traces.push_back(line); };
  hooks.connection = [this](int state) { connection.push_back(state); };
  // Records each revertive with its param, query and last flags, then returns 1 to the engine.
  hooks.revertive = [this](int device, int slot, const char* text, int param, bool query,
                           bool last) {
    revertives.push_back({RevertiveText(device, slot, text), param, query, last});
    return 1;
  };
  hooks.drainWanted = [this] { ++drainRequests; };
  hooks.reading = [this](bool on) { reading.push_back(on); };
  // revertivesBefore stores the revertive count at the moment of the change, so a test can tell
  // whether the change came before or after a given revertive.
  hooks.sourceChanged = [this](int source, bool onAir) {
    sourceChanges.push_back({source, onAir, revertives.size()});
  };
  engine_->SetHooks(hooks);
  engine_->SetDeviceNumber(1);
  engine_->SetTxRxMode(ctallyengine::TXRX_TXRX);
  engine_->CreateMixerParts();
  engine_->CreateQueue();
  engine_->OpenSlotTable(dataFile_.c_str());
}

void EngineRig::Stb(int cls, int super, int source, bool onAir) {
  unsigned char m[kahuna::STB_LENGTH];
  kahuna::BuildStb(m, static_cast<unsigned char>(cls), static_cast<unsigned char>(super), source,
                   onAir);
  engine_->DecodeMessage(ctallyengine::MESSAGE_STB, m, kahuna::STB_LENGTH);
}

void EngineRig::Btb(int me, int idxHi, int idxLo, int cls, int super, int source, bool onAir,
                    int type) {
  unsigned char m[kahuna::BTB_LENGTH];
  kahuna::BuildBtb(m, static_cast<unsigned char>(me), static_cast<unsigned char>(idxHi),
                   static_cast<unsigned char>(idxLo), static_cast<unsigned char>(cls),
                   static_cast<unsigned char>(super), source, onAir,
                   static_cast<unsigned char>(type));
  engine_->DecodeMessage(ctallyengine::MESSAGE_BTB, m, kahuna::BTB_LENGTH);
}

void EngineRig::Output(int me, int output, bool onProgramme, int type) {
  unsigned char m[kahuna::OUTPUT_LENGTH];
  kahuna::BuildOutputStatus(m, static_cast<unsigned char>(me), output, onProgramme,
                            static_cast<unsigned char>(type));
  engine_->DecodeMessage(ctallyengine::MESSAGE_OUTPUT, m, kahuna::OUTPUT_LENGTH);
}

// Passes 0 as the unread count, so no socket backlog is reported, and drains at once.
void EngineRig::Receive(const std::string& bytes) {
  engine_->QueueBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int32_t>(bytes.size()), 0);
  engine_->DrainQueue();
}

std::string EngineRig::Slot(int slot) {
  // Starts empty, so the result is "" if ReadSlot writes nothing.
  char text[600] = "";
  engine_->SlotTable()->ReadSlot(slot, text);
  return text;
}

// Walks the slots in ascending order, so the result is sorted.
std::vector<int> EngineRig::OnAirSources() {
  std::vector<int> on;
  for (int s = 1; s <= ctallyengine::SOURCE_SLOTS; ++s)
    if (Slot(s) == "1") on.push_back(s);
  return on;
}
