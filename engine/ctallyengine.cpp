// The mixer side of the engine: the queue of what the mixer connection
// delivered and its drain, the framer, and the decoding of mixer messages
// into the tally banks and the source slots.
#include "engine/ctallyengine.h"

#include "bncs/cinfotable.h"
#include "engine/cmixerqueue.h"
#include "mixer/ckahuna.h"
#include "mixer/ctallybank.h"
#include "mixer/hexdump.h"
#include "mixer/kahunamessages.h"
#include "support/events.h"

namespace {

const char SEPARATOR[] =
    "----------------------------------------------------------------------------------------"
    "------------";

}  // namespace

ctallyengine::ctallyengine()
    : capture_(nullptr),
      counters_{0, 0, 0, 0}, deviceNumber_(0), txrxMode_(0), diagnosticMode_(0),
      meBankMode_(0), drainMode_(DRAIN_IMMEDIATE), connected_(false), drainAsked_(false),
      draining_(false) {}

// Out of line: the parts' types are complete only here.
ctallyengine::~ctallyengine() = default;

void ctallyengine::CreateMixerParts() {
  if (!framer_) framer_.reset(new ckahuna(this));
  framer_->SetCaptureFile(capture_);
  for (int id = 0; id < TALLY_BANKS; ++id)
    if (!banks_[id]) banks_[id].reset(new ctallybank(id));
}

void ctallyengine::CreateQueue() {
  if (queue_) return;
  queue_.reset(new cmixerqueue(QUEUE_ENTRIES, QUEUE_DATA_SIZE));
}

void ctallyengine::SetCaptureFile(FILE* file) {
  capture_ = file;
  if (framer_) framer_->SetCaptureFile(file);
}

void ctallyengine::ClearCounters() { counters_ = Counters{0, 0, 0, 0}; }

const ctallybank* ctallyengine::TallyBank(int id) const {
  return id >= 0 && id < TALLY_BANKS ? banks_[id].get() : nullptr;
}

// ------------------------------------------------------------ queue, drain

void ctallyengine::QueueConnected() { QueueConnection(true); }

void ctallyengine::QueueClosed() { QueueConnection(false); }

void ctallyengine::QueueConnection(bool connected) {
  if (!queue_) return;
  queue_->Put(connected ? cmixerqueue::CONNECTED : cmixerqueue::CLOSED);
  if (drainMode_ == DRAIN_IMMEDIATE) WantDrain();
}

void ctallyengine::QueueBytes(const unsigned char* bytes, int32_t count, int32_t unread,
                              int64_t readAt) {
  if (!queue_) return;
  // The transport hands over up to 16384 bytes at once, an entry holds
  // 4096: a longer chunk becomes several entries, in order, each naming its
  // own byte count, so that no mixer byte is lost on the way to the parser.
  // A count of 0 or less (peer closed, receive error) queues nothing.
  int32_t left = bytes ? count : 0;
  // Bytes were dropped for want of room before these: a marker goes first,
  // so that the framer starts afresh instead of joining the bytes on either
  // side of the gap.
  if (left > 0 && gapPending_ && queue_->Put(cmixerqueue::GAP)) gapPending_ = false;
  while (left > 0 && !gapPending_) {
    int32_t piece = left < QUEUE_DATA_SIZE ? left : QUEUE_DATA_SIZE;
    if (!queue_->PutBytes(bytes, piece, unread, readAt)) break;
    bytes += piece;
    left -= piece;
  }
  if (left > 0) {
    // Only an owner that goes on reading after it was asked to stop gets
    // here. Say so: a tally the mixer did not send may otherwise be
    // believed.
    if (!gapPending_)
      AddMessage("!Error! - Mixer bytes lost: the event queue is full (%d bytes dropped)",
                 static_cast<int>(left));
    gapPending_ = true;
  }
  WatchQueueLevel(unread);
  if (drainMode_ == DRAIN_IMMEDIATE) WantDrain();
}

int32_t ctallyengine::QueueWaiting() const { return queue_ ? queue_->Waiting() : 0; }

void ctallyengine::WatchQueueLevel(int32_t unread) {
  if (unread >= BEHIND_UNREAD) FallBehind();
  if (readingStopped_ || queue_->Waiting() < QUEUE_HIGH_MARK) return;
  readingStopped_ = true;
  FallBehind();
  if (hooks_.reading) hooks_.reading(false);
}

void ctallyengine::FallBehind() {
  if (behind_) return;
  behind_ = true;
  AddMessage("*** Mixer data arrives faster than it can be handled: the mixer is held back "
             "until the driver has caught up ***");
}

void ctallyengine::AfterDrain() {
  if (readingStopped_) {
    readingStopped_ = false;
    if (hooks_.reading) hooks_.reading(true);
  } else if (behind_ && unreadAfterLast_ == 0 && !gapPending_) {
    // A drain with no stop since the one before, and nothing left in the
    // socket after the last read: the driver keeps up again.
    behind_ = false;
    AddMessage("*** Caught up with the mixer data ***");
  }
}

void ctallyengine::WantDrain() {
  // One request at a time: the drain it brings takes everything that
  // arrived meanwhile. A request that never comes back only leaves the
  // queue to the owner's timer, whose drain asks afresh from then on.
  if (drainAsked_ || !hooks_.drainWanted) return;
  drainAsked_ = true;
  hooks_.drainWanted();
}

void ctallyengine::DrainQueue() {
  drainAsked_ = false;
  // A drain started while one runs (from a nested event loop) would take
  // entries out from under the running one; that one goes on until the
  // queue is empty anyway.
  if (!queue_ || draining_) return;
  draining_ = true;
  unsigned char buffer[QUEUE_DATA_SIZE];
  cmixerqueue::Entry entry;
  while (queue_->Take(&entry, buffer)) {
    switch (entry.kind) {
      case cmixerqueue::CLOSED:
        if (hooks_.connection) hooks_.connection(0);
        AddMessage("%s", connected_ ? "*** TCP Disconnected ***" : "*** TCP Connect Failed ***");
        connected_ = false;
        break;
      case cmixerqueue::CONNECTED:
        // A new connection is a new stream: the head of a message that the
        // old one was cut off in would otherwise swallow the first message
        // of this one and be decoded with its bytes.
        if (framer_) framer_->Reset();
        if (hooks_.connection) hooks_.connection(1);
        AddMessage("*** TCP Connected ***");
        connected_ = true;
        break;
      case cmixerqueue::GAP:
        if (framer_) framer_->Reset();
        break;
      case cmixerqueue::BYTES:
        unreadAfterLast_ = entry.unread;
        if (hooks_.message)
          ForEachHexLine(buffer, static_cast<unsigned int>(entry.count), HEXDUMP_LIMIT,
                         hooks_.message);
        chunkReadAt_ = entry.readAt;
        if (framer_) framer_->ProcessData(buffer, entry.count);
        chunkReadAt_ = 0;
        break;
    }
  }
  draining_ = false;
  AfterDrain();
}

// ----------------------------------------------------------------- decoding

// The framer raises a message's code with its length and bytes.
int32_t ctallyengine::OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                                 int32_t second, int32_t third, void* data) {
  const unsigned char* message = static_cast<const unsigned char*>(data);
  switch (eventCode) {
    case EV_KAHUNA_STB:
      DecodeMessage(MESSAGE_STB, message, first);
      break;
    case EV_KAHUNA_BTB:
      DecodeMessage(MESSAGE_BTB, message, first);
      break;
    case EV_KAHUNA_OUTPUT:
      DecodeMessage(MESSAGE_OUTPUT, message, first);
      break;
    default:
      break;
  }
  return 0;
}

void ctallyengine::DecodeMessage(MessageKind kind, const unsigned char* message,
                                 int32_t length) {
  if (!message) return;
  switch (kind) {
    case MESSAGE_STB:
      DecodeStbMessage(message);
      break;
    case MESSAGE_BTB:
      ForEachHexLine(message, static_cast<unsigned int>(length), TRACE_HEXDUMP_LIMIT,
                     [this](const char* line) { TraceLine(line); });
      DecodeBtbMessage(message);
      break;
    case MESSAGE_OUTPUT:
      DecodeOutputStatusMessage(message);
      break;
  }
}

int ctallyengine::SourceSlot(int cls, int super, int source) {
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

// Every change to a bank goes through here, so that the mirror the source
// derivation reads never lags behind the bank.
void ctallyengine::SetTally(int bank, int slot, int column, int bit, int value) {
  if (!banks_[bank]) return;
  banks_[bank]->Set(static_cast<uint32_t>(slot), static_cast<uint32_t>(column),
                    static_cast<uint32_t>(bit), static_cast<uint32_t>(value));
  tally_.RowChanged(*banks_[bank], static_cast<uint32_t>(slot));
}

void ctallyengine::DecodeStbMessage(const unsigned char* message) {
  Trace("%s ST", SEPARATOR);
  int cls = message[kahuna::STB_CLASS];
  int super = message[kahuna::STB_SUPER];
  int source =
      kahuna::TwoByteNumber(message[kahuna::STB_SOURCE_HI], message[kahuna::STB_SOURCE_LO]);
  int onAir = kahuna::IsOnAir(message[kahuna::STB_FLAGS]) ? 1 : 0;
  int slot = SourceSlot(cls, super, source);
  if (slot != 0) {
    SetTally(0, slot, 0, 0, onAir);
    Trace("PGM Bank (STB) - Class %d, Super %d, Source %d : Slot %d = %d", cls, super, source, slot,
          onAir);
  }
  UpdateSourceTally();
  ++counters_.mixerRx;
}

void ctallyengine::DecodeBtbMessage(const unsigned char* message) {
  Trace("%s BT", SEPARATOR);
  ++counters_.mixerRx;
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
      SetTally(me + 1, slot, idxHi, idxLo, onAir);
      Trace(
          "M/E Bank (BTB) - Class %d, M/E Bank %d, M/E IdxHi %d, M/E IdxLo %d, Super %d, Source "
          "%d : Slot %d = %d",
          cls, me + 1, idxHi, idxLo, super, source, slot, onAir);
    }
  }
  UpdateSourceTally();
  ++counters_.mixerRx;
}

void ctallyengine::DecodeOutputStatusMessage(const unsigned char* message) {
  ++counters_.mixerRx;
  int me = message[kahuna::OUTPUT_ME];
  if (message[kahuna::OUTPUT_TYPE] != kahuna::OUTPUT_TYPE_VALUE || me > 5) return;
  int output =
      kahuna::TwoByteNumber(message[kahuna::OUTPUT_NUMBER_HI], message[kahuna::OUTPUT_NUMBER_LO]);
  bool flag = kahuna::IsOnAir(message[kahuna::OUTPUT_FLAGS]);
  ctallybank* bank = banks_[me + 1].get();
  if (!bank) return;
  bank->SetOutputStatus(static_cast<uint32_t>(output), flag ? 1 : 0);
  tally_.OutputsChanged(*bank);
  if (flag) Trace("ME %d, OP %d is PGM", me, output);
}
