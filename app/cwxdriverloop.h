// The driver's loop on the GUI library's event loop: its timers are the
// library's timers and its "run soon" is a call after the current event, so
// the driver runs on the GUI thread like everything else in the program.
#pragma once
#include <memory>
#include <vector>

#include "driver/cdriverloop.h"

class wxTimer;

class cwxdriverloop final : public cdriverloop {
 public:
  cwxdriverloop();
  // Stops the timers.
  ~cwxdriverloop() override;

  void StartTimer(int intervalMs, std::function<void()> tick) override;
  void RunSoon(std::function<void()> work) override;

 private:
  std::vector<std::unique_ptr<wxTimer>> timers_;
};
