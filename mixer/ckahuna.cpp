#include "mixer/ckahuna.h"

#include <cstring>

#include "mixer/kahunamessages.h"
#include "support/events.h"

ckahuna::ckahuna(ccallback* owner)
    : owner_(owner), byteCount_(0), expectedLength_(0), waitingForStart_(true), capture_(nullptr) {
  std::memset(message_, 0, sizeof(message_));
}

ckahuna::~ckahuna() {}

void ckahuna::SetCaptureFile(FILE* file) { capture_ = file; }

void ckahuna::ClearMessage() {
  std::memset(message_, 0, sizeof(message_));
  byteCount_ = 0;
}

void ckahuna::Reset() {
  ClearMessage();
  expectedLength_ = 0;
  waitingForStart_ = true;
}

void ckahuna::ProcessData(const void* data, int32_t count) {
  if (data == nullptr || count <= 0) return;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (int32_t i = 0; i < count; ++i) {
    const unsigned char byte = bytes[i];
    // The capture holds the stream exactly as received, including bytes the
    // framer drops, so a capture can be replayed to reproduce a fault.
    if (capture_ != nullptr) fputc(byte, capture_);

    if (waitingForStart_) {
      const int length = kahuna::MessageLength(byte);
      if (length == 0) continue;  // noise between messages
      message_[0] = byte;
      byteCount_ = 1;
      expectedLength_ = length;
      waitingForStart_ = false;
      continue;
    }

    // Inside a message every byte is data, start byte values included.
    // ClearMessage may have reset the count while assembling; the bound
    // keeps the store inside the buffer whatever the state.
    if (byteCount_ < 0 || byteCount_ >= MESSAGE_BUFFER_SIZE) byteCount_ = 0;
    message_[byteCount_++] = byte;
    if (byteCount_ >= expectedLength_) {
      DeliverMessage();
      std::memset(message_, 0, sizeof(message_));
      byteCount_ = 0;
      waitingForStart_ = true;
    }
  }
}

void ckahuna::DeliverMessage() {
  int32_t code;
  switch (message_[0]) {
    case kahuna::STB_START:
      code = EV_KAHUNA_STB;
      break;
    case kahuna::BTB_START:
      code = EV_KAHUNA_BTB;
      break;
    case kahuna::OUTPUT_START:
      code = EV_KAHUNA_OUTPUT;
      break;
    default:
      // Only reachable after ClearMessage wiped the start byte mid-message:
      // what was assembled is no message, so nothing is delivered.
      return;
  }
  if (owner_ != nullptr) owner_->OnCallback(0, code, expectedLength_, 0, 0, message_);
}
