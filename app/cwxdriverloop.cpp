/*
 * Adapts the driver loop to wxWidgets. Each StartTimer adds a repeating wxTimer that calls its
 * function and is owned until destruction, and RunSoon queues work through CallAfter.
 */
#include "app/cwxdriverloop.h"

#include <wx/app.h>
#include <wx/timer.h>

namespace {

class cfunctiontimer : public wxTimer {
 public:
  explicit cfunctiontimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  void Notify() override { tick_(); }

 private:
  std::function<void()> tick_;
};

}  // namespace

cwxdriverloop::cwxdriverloop() {}

cwxdriverloop::~cwxdriverloop() {
  for (auto& timer : timers_) timer->Stop();
}

void cwxdriverloop::StartTimer(int intervalMs, std::function<void()> tick) {
  timers_.emplace_back(new cfunctiontimer(std::move(tick)));
  timers_.back()->Start(intervalMs, wxTIMER_CONTINUOUS);
}

void cwxdriverloop::RunSoon(std::function<void()> work) {
  // Without an application object, the work is silently dropped.
  if (wxTheApp) wxTheApp->CallAfter(std::move(work));
}
