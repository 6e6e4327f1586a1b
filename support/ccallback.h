// The one way components report events to their owner. Raisers call
// OnCallback synchronously on their own thread; the data pointer is valid
// only during the call (owners that keep the bytes copy them). For some codes
// the data carries an integer value instead of an address.
#pragma once
#include <cstdint>

class ccallback {
 public:
  virtual int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                             int32_t second, int32_t third, void* data) = 0;

 protected:
  // Owners are never deleted through this interface.
  ~ccallback() = default;
};
