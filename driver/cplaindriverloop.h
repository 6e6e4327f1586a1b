// The driver's loop over the port layer's plain loop: how the driver runs
// with no window (tests, a headless run). The plain loop must be the one the
// port layer serves the driver's sockets and windows from.
#pragma once
#include <vector>

#include "driver/cdriverloop.h"

namespace port {
class PlainLoop;
}

class cplaindriverloop final : public cdriverloop {
 public:
  explicit cplaindriverloop(port::PlainLoop& loop);
  // Stops the timers started through it.
  ~cplaindriverloop() override;

  void StartTimer(int intervalMs, std::function<void()> tick) override;
  void RunSoon(std::function<void()> work) override;

 private:
  port::PlainLoop& loop_;
  std::vector<int> timers_;
};
