/*
 * Turns each callback into a RecordedEvent, copying what its data points to during the call so
 * that later checks don't read the raiser's buffer, then runs onEvent and answers with result.
 * Codes and Count read the recorded list in the order the events came.
 */
#include "tests/common/eventrecorder.h"

#include "support/events.h"

int32_t EventRecorder::OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                                  int32_t second, int32_t third, void* data) {
  RecordedEvent e;
  e.instanceId = instanceId;
  e.code = eventCode;
  e.first = first;
  e.second = second;
  e.third = third;
  e.hasData = data != nullptr;
  e.data = reinterpret_cast<intptr_t>(data);
  if (data != nullptr) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    switch (eventCode) {
      case EV_KAHUNA_STB:
      case EV_KAHUNA_BTB:
      case EV_KAHUNA_OUTPUT:
      case EV_TCP_DATA:
        // A zero or negative length copies nothing and leaves bytes empty.
        if (first > 0) e.bytes.assign(bytes, bytes + first);
        break;
      case EV_TCP_ACCEPTED:
      case EV_TCP_REFUSED:
      case EV_TCP_FAILED:
      case EV_CSI_COMMAND:
        // Copied up to its terminator, so for these codes the data must be a terminated text.
        e.text = static_cast<const char*>(data);
        break;
      default:
        break;
    }
  }
  events.push_back(e);
  // The push comes first, so onEvent already finds this event in events.
  if (onEvent) onEvent(e);
  return result;
}

std::vector<int32_t> EventRecorder::Codes() const {
  std::vector<int32_t> codes;
  for (const RecordedEvent& e : events) codes.push_back(e.code);
  return codes;
}

int EventRecorder::Count(int32_t code) const {
  int n = 0;
  for (const RecordedEvent& e : events) n += e.code == code ? 1 : 0;
  return n;
}
