// The part of the plain loop that each system supplies: waiting for its own
// events and running what arrived, and a wake-up that another thread can
// give. Timers, the quit flag and Run/RunUntil are common (plainloop.cpp), so
// both systems' loops keep the same timer rules.
#pragma once
#include <atomic>

#include "platform/mainloop.h"

namespace port {

class PlainLoopWait {
 public:
  PlainLoopWait();
  ~PlainLoopWait();
  PlainLoopWait(const PlainLoopWait&) = delete;
  PlainLoopWait& operator=(const PlainLoopWait&) = delete;

  // Waits at most wait_ms (-1: no limit) for the system's events and runs
  // them; true when something ran. A quit request that arrives as an event
  // (WM_QUIT on Windows) sets quit.
  bool WaitAndRun(int wait_ms, std::atomic<bool>& quit);
  // Ends a wait at once. May be called from any thread.
  void Wake();
#ifndef _WIN32
  void Watch(int fd, int events, FdHandler handler);
  void Unwatch(int fd);
#endif

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace port
