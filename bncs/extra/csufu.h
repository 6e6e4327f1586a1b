// A stand-by owner for operations that need a ccallback when nobody wants
// the events (the workstation lookup of the system-wide lookups): every event
// is ignored.
#pragma once
#include <cstdint>

#include "support/ccallback.h"

class csufu : public ccallback {
 public:
  csufu();
  ~csufu();
  // Ignores every event; returns 0.
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;
};
