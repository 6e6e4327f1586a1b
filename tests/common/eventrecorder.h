// An owner for components under test that records every event raised
// through ccallback, with a copy of the data that the event carries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ccallback.h"

// One event as raised, with what its data pointed to.
struct RecordedEvent {
  int32_t instanceId;
  int32_t code;
  int32_t first;
  int32_t second;
  int32_t third;
  bool hasData;
  intptr_t data;                     // the pointer's value (some codes carry a number)
  std::vector<unsigned char> bytes;  // framer and socket data: `first` bytes
  std::string text;                  // host names, client addresses, command texts
};

// Data is copied as `first` bytes for the framer and socket data events, and
// read as a terminated text for the events that carry a host name, a client
// address or a command text; other data is kept as the pointer's value only.
class EventRecorder : public ccallback {
 public:
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  std::vector<RecordedEvent> events;
  // What OnCallback answers.
  int32_t result = 0;
  // Called after each event is recorded, inside the raiser's call (may be
  // empty).
  std::function<void(const RecordedEvent&)> onEvent;

  std::vector<int32_t> Codes() const;
  int Count(int32_t code) const;
};
