// Every mixer test process gets its own temporary ZELVANOR_PREFIX,
// ZELVANOR_BUS and HOME (set at load time, before the port layer is used,
// removed at exit), and helpers shared by the mixer tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ccallback.h"

const std::string& MixerTestRoot();

// Runs fn with standard error (the debugger output, where traces go)
// redirected to a file, and returns what was written, split into lines.
std::vector<std::string> CaptureTraceLines(const std::function<void()>& fn);

// One event as raised through ccallback, with a copy of its data.
struct RecordedEvent {
  int32_t instanceId;
  int32_t code;
  int32_t first;
  int32_t second;
  int32_t third;
  bool hasData;
  std::vector<unsigned char> bytes;  // copied by the recorder's rule
  std::string text;                  // data read as a terminated text
};

// Records every event. Data is copied as `first` bytes for the framer and
// data events, and read as text for the events that carry a host name or a
// client address.
class EventRecorder : public ccallback {
 public:
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;
  std::vector<RecordedEvent> events;
  std::vector<int32_t> Codes() const;
  int Count(int32_t code) const;
  // Called after each event is recorded (may be empty).
  std::function<void(const RecordedEvent&)> onEvent;
};
