// Cuts the mixer's tally byte stream into messages. Each message starts with
// a start byte that alone fixes its length (0xF1 and 0xF3: 24 bytes, 0xF2: 16
// bytes); there is no escape, length field or checksum. Every complete message
// goes to the owner as an event (EV_KAHUNA_STB, EV_KAHUNA_BTB,
// EV_KAHUNA_OUTPUT) from inside ProcessData. While a capture stream is set,
// every byte fed in is also written to it, dropped bytes included.
#pragma once
#include <cstdint>
#include <cstdio>

#include "support/ccallback.h"

class ckahuna {
 public:
  enum { MESSAGE_BUFFER_SIZE = 256 };

  explicit ckahuna(ccallback* owner);
  virtual ~ckahuna();

  // Feeds the next chunk of the stream; chunks may split messages anywhere.
  // A count of 0 or less does nothing.
  void ProcessData(const void* data, int32_t count);
  // Stream opened for binary writing, or null; not owned.
  void SetCaptureFile(FILE* file);
  // Clears the buffer and the byte count; the waiting-for-start state stays.
  void ClearMessage();
  // Forgets a message begun but not completed: the next byte fed in must
  // start a message. For a new stream, which never continues the old one.
  void Reset();

 private:
  void DeliverMessage();

  ccallback* owner_;
  unsigned char message_[MESSAGE_BUFFER_SIZE];
  int32_t byteCount_;
  int32_t expectedLength_;
  bool waitingForStart_;
  FILE* capture_;
};
