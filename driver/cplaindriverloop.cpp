#include "driver/cplaindriverloop.h"

#include <memory>

#include "platform/mainloop.h"

cplaindriverloop::cplaindriverloop(port::PlainLoop& loop) : loop_(loop) {}

cplaindriverloop::~cplaindriverloop() {
  for (int id : timers_) loop_.RemoveTimer(id);
}

void cplaindriverloop::StartTimer(int intervalMs, std::function<void()> tick) {
  timers_.push_back(loop_.AddTimer(intervalMs, std::move(tick)));
}

// The plain loop has repeating timers only: this one removes itself before
// the work runs, so the work runs once even if it nests the loop.
void cplaindriverloop::RunSoon(std::function<void()> work) {
  auto id = std::make_shared<int>(0);
  port::PlainLoop* loop = &loop_;
  *id = loop_.AddTimer(1, [loop, id, work] {
    loop->RemoveTimer(*id);
    work();
  });
}
