// Thin wrapper around a critical section (the lock of the event queue).
#pragma once
#include <cstdint>

#include "platform/critsec.h"

class cmutex {
 public:
  cmutex();
  // Does not delete the critical section: Destroy does.
  virtual ~cmutex();

  // Initialises the critical section with a spin count of 1024.
  bool Create();
  void Destroy();
  void Lock();
  void Unlock();

  // The calling thread's last system error code.
  static uint32_t LastError();

 private:
  CRITICAL_SECTION section_;
};
