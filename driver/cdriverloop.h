// What the driver needs from the event loop it runs in: repeating timers and
// a way to run work soon on the loop's own thread, after the notification
// being handled has returned. The program gives it the GUI toolkit's loop;
// tests give it a recorder that turns the port layer's plain loop.
#pragma once
#include <functional>

class cdriverloop {
 public:
  virtual ~cdriverloop() {}
  // Calls `tick` every `intervalMs` until the loop goes.
  virtual void StartTimer(int intervalMs, std::function<void()> tick) = 0;
  // Calls `work` once, soon, from the loop (never from inside this call).
  virtual void RunSoon(std::function<void()> work) = 0;
};
