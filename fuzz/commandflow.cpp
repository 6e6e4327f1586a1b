/*
 * Builds one tally engine for the process on first use and runs command texts through the CSI
 * link's parser and then that engine. Every revertive the engine publishes passes through
 * CheckRevertive, which reads the named slot back from the slot table and aborts unless the text
 * matches what is kept.
 */
#include "fuzz/commandflow.h"

#include <cstdlib>
#include <cstring>

#include "bncs/ccsilink.h"
#include "bncs/cinfotable.h"
#include "engine/ctallyengine.h"
#include "fuzz/fuzzenv.h"
#include "support/ctokenizer.h"

namespace {

// Returns 1 only when the device, the slot range and the text length are within the table's limits
// and the text equals the stored slot; anything else aborts.
int CheckRevertive(ctallyengine* engine, int device, int slot, const char* text) {
  if (device != FUZZ_DEVICE || slot < 1 || slot > INFOTABLE_SLOTS || text == nullptr ||
      strnlen(text, INFOTABLE_RECORD) > INFOTABLE_MAX_TEXT)
    abort();
  // What goes out is what a later poll answers: nothing is published that
  // was not kept.
  char kept[INFOTABLE_RECORD + 1];
  engine->SlotTable()->ReadSlot(slot, kept);
  if (strcmp(kept, text) != 0) abort();
  return 1;
}

}  // namespace

ctallyengine* FuzzCommandEngine() {
  // Static, so the captureless revertive lambda can name it; it is never deleted.
  static ctallyengine* engine = nullptr;
  if (engine == nullptr) {
    engine = new ctallyengine();
    engine->CreateMixerParts();
    engine->CreateQueue();
    if (!engine->OpenSlotTable(FuzzPath("dev_001.dat").c_str())) abort();
    engine->SetDeviceNumber(FUZZ_DEVICE);
    engine->SetTxRxMode(ctallyengine::TXRX_TXRX);
    ctallyengine::Hooks hooks;
    hooks.trace = [](const char*) {};
    hooks.revertive = [](int device, int slot, const char* text, int, bool, bool) {
      return CheckRevertive(engine, device, slot, text);
    };
    engine->SetHooks(hooks);
  }
  return engine;
}

void RunCommandText(const char* text) {
  int n1 = 0, n2 = 0, n3 = 0;
  char parsed[ctokenizer::TOKEN_SIZE];
  ParseCommand(text, &n1, &n2, &n3, parsed, sizeof parsed);
  char small[5];
  // A second parse with null number outputs and a 5-byte buffer reaches the truncation paths; both
  // results are discarded.
  ParseCommand(text, nullptr, nullptr, nullptr, small, sizeof small);
  FuzzCommandEngine()->HandleCsiCommand(text);
}
