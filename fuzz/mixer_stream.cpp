// The mixer's tally byte stream through the tally engine, headless: the
// transport's byte chunks, the queue and its drain, the stream framer, the
// decoding into the tally banks, the derivation of the 120 source slots and
// their publishing.
//
// Input: one control byte, then the stream. The control byte seeds the
// chunk sizes in which the stream arrives (chunks may split messages
// anywhere, as reads from the socket do), switches M/E bank processing and
// lets the queue be drained after every chunk or once at the end, and
// switches diagnostics (a message-list line for every slot change).
//
// One engine serves every input (a fresh one costs more than the input):
// each input is completed to whole messages, and afterwards every message
// it delivered is sent again with its on-air flag clear, which returns the
// banks to all clear, so that no input depends on those before it.
//
// Checks beyond the sanitizers:
//  - the engine counts the messages that a plain reading of the stream
//    finds (a BTB twice, as the driver counts it);
//  - the capture holds every byte fed in;
//  - after the stream, the published source slots are what the tally rule
//    gives when it is worked out in full on the engine's banks, so the
//    engine's incremental derivation never drifts from the rule;
//  - every revertive names a source slot with "0" or "1", and changes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bncs/cinfotable.h"
#include "engine/ctallyengine.h"
#include "fuzz/fuzzenv.h"
#include "mixer/ctallybank.h"
#include "mixer/kahunamessages.h"

namespace {

const int SOURCES = ctallyengine::SOURCE_SLOTS;
const int ME_BANKS = 6;
const int ME_OUTPUTS = 8;
const int FIRST_OUTPUT_ROW = 141;

typedef std::vector<unsigned char> Bytes;

// The messages of a stream by a plain reading: bytes before a start byte
// are skipped, a start byte fixes the length, inside a message every byte
// is data. An unfinished message at the end is completed with zero bytes,
// which are appended to the stream.
std::vector<Bytes> ReadMessages(Bytes* stream) {
  std::vector<Bytes> messages;
  size_t i = 0;
  while (i < stream->size()) {
    size_t length = static_cast<size_t>(kahuna::MessageLength((*stream)[i]));
    if (length == 0) {
      ++i;
      continue;
    }
    if (stream->size() - i < length) stream->resize(i + length, 0);
    messages.push_back(Bytes(stream->begin() + i, stream->begin() + i + length));
    i += length;
  }
  return messages;
}

// The count the engine keeps for these messages (a BTB twice).
int32_t CountOf(const std::vector<Bytes>& messages) {
  int32_t count = 0;
  for (const Bytes& m : messages) count += m[0] == kahuna::BTB_START ? 2 : 1;
  return count;
}

// The same messages with their on-air flags clear: sent after an input,
// they clear every entry the input set.
Bytes ClearingStream(const std::vector<Bytes>& messages) {
  Bytes stream;
  for (Bytes m : messages) {
    if (m[0] == kahuna::STB_START) m[kahuna::STB_FLAGS] = 0;
    if (m[0] == kahuna::BTB_START) m[kahuna::BTB_FLAGS] = 0;
    if (m[0] == kahuna::OUTPUT_START) m[kahuna::OUTPUT_FLAGS] = 0;
    stream.insert(stream.end(), m.begin(), m.end());
  }
  return stream;
}

// The tally rule worked out in full on the banks: a source is on air on
// the programme bank, or on an M/E bank that has no output flagged and one
// of whose outputs is on the programme bank. (Which route comes first
// matters for the trace only.)
void OnAirByRule(const ctallyengine& engine, bool meBanks, bool onAir[SOURCES + 1]) {
  const ctallybank* programme = engine.TallyBank(0);
  bool routed[ME_BANKS + 1] = {};
  for (int m = 1; m <= ME_BANKS && meBanks; ++m) {
    if (engine.TallyBank(m)->AnyOutputStatus()) continue;
    for (int o = 0; o < ME_OUTPUTS && !routed[m]; ++o)
      routed[m] = programme->IsOnAir(static_cast<uint32_t>(FIRST_OUTPUT_ROW + 8 * (m - 1) + o));
  }
  for (int s = 1; s <= SOURCES; ++s) {
    onAir[s] = programme->IsOnAir(static_cast<uint32_t>(s));
    for (int m = 1; m <= ME_BANKS && !onAir[s]; ++m)
      onAir[s] = routed[m] && engine.TallyBank(m)->IsOnAir(static_cast<uint32_t>(s));
  }
}

// A BTB message that changes no bank: the engine derives the source slots
// again, as after every STB and BTB message.
void DeriveAgain(ctallyengine* engine) {
  unsigned char message[kahuna::BTB_LENGTH] = {kahuna::BTB_START};
  engine->DecodeMessage(ctallyengine::MESSAGE_BTB, message, kahuna::BTB_LENGTH);
}

// Published values of the source slots, as the revertives told them.
std::string g_published[SOURCES + 1];

ctallyengine* Engine() {
  static ctallyengine* engine = nullptr;
  if (engine != nullptr) return engine;
  engine = new ctallyengine();
  engine->CreateMixerParts();
  engine->CreateQueue();
  if (!engine->OpenSlotTable(FuzzPath("dev_001.dat").c_str())) abort();
  engine->SetDeviceNumber(1);
  engine->SetTxRxMode(ctallyengine::TXRX_TXRX);
  ctallyengine::Hooks hooks;
  hooks.trace = [](const char*) {};
  // The message list gets the hex dump of every chunk (and, with
  // diagnostics, every slot change): lines of a sensible length.
  hooks.message = [](const char* line) {
    if (strnlen(line, ctallyengine::MESSAGE_SIZE) >= ctallyengine::MESSAGE_SIZE) abort();
  };
  hooks.revertive = [](int device, int slot, const char* text, int, bool, bool) {
    if (device != 1 || slot < 1 || slot > SOURCES) abort();
    if ((strcmp(text, "0") != 0 && strcmp(text, "1") != 0) || g_published[slot] == text) abort();
    g_published[slot] = text;
    return 1;
  };
  engine->SetHooks(hooks);
  return engine;
}

// Feeds the stream in chunks whose sizes follow from the seed.
void Feed(ctallyengine* engine, const Bytes& stream, uint32_t seed, bool drainEachChunk) {
  uint32_t state = seed | 0x100u;
  size_t fed = 0;
  while (fed < stream.size()) {
    state = state * 1103515245u + 12345u;
    size_t chunk = 1 + (state >> 16) % 64;
    if (chunk > stream.size() - fed) chunk = stream.size() - fed;
    engine->QueueBytes(stream.data() + fed, static_cast<int32_t>(chunk), 0);
    fed += chunk;
    if (drainEachChunk) engine->DrainQueue();
  }
  engine->DrainQueue();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const bool meBanks = (control & 0x01) != 0;
  Bytes stream(data + 1, data + size);
  const std::vector<Bytes> messages = ReadMessages(&stream);

  ctallyengine* engine = Engine();
  engine->SetMEBankMode(meBanks ? 1 : 0);
  engine->SetDiagnosticMode((control & 0x04) != 0 ? 1 : 0);
  char* captured = nullptr;
  size_t capturedSize = 0;
  FILE* capture = open_memstream(&captured, &capturedSize);
  engine->SetCaptureFile(capture);
  const int32_t before = engine->GetCounters().mixerRx;

  Feed(engine, stream, control, (control & 0x02) != 0);

  if (engine->GetCounters().mixerRx - before != CountOf(messages)) abort();
  engine->SetCaptureFile(nullptr);
  if (capture != nullptr) {
    fclose(capture);
    if (capturedSize != stream.size() ||
        (capturedSize > 0 && memcmp(captured, stream.data(), capturedSize) != 0))
      abort();
    free(captured);
  }

  DeriveAgain(engine);
  bool onAir[SOURCES + 1];
  OnAirByRule(*engine, meBanks, onAir);
  for (int s = 1; s <= SOURCES; ++s)
    if (g_published[s] != (onAir[s] ? "1" : "0")) abort();

  Feed(engine, ClearingStream(messages), 0, false);
  return 0;
}
