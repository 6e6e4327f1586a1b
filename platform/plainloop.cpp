// The plain main loop: repeating timers over the system's own wait
// (plainloopwait_posix.cpp: poll() over the watched descriptors; on Windows
// the thread's message pump). Used by headless tests and the command-line
// tools; the program installs its wxWidgets loop instead.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mainloop.h"
#include "platform/plainloopwait.h"

namespace port {
namespace {

typedef std::chrono::steady_clock Clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Holds the wait on descriptors, the timers keyed by id, and the quit flag. Quit sets that flag
// from any thread.
struct PlainLoop::Impl {
  struct Timer {
    int interval_ms;
    int64_t due_ms;
    std::function<void()> fn;
  };

  PlainLoopWait wait;
  std::map<int, Timer> timers;
  // Ids start at 1 and only grow, so AddTimer always returns a value above 0 and never reuses one.
  int next_timer_id = 1;
  std::atomic<bool> quit{false};
};

PlainLoop::PlainLoop() : impl_(new Impl) {}

PlainLoop::~PlainLoop() { delete impl_; }

#ifndef _WIN32
void PlainLoop::Watch(int fd, int events, FdHandler handler) {
  impl_->wait.Watch(fd, events, handler);
}

void PlainLoop::Unwatch(int fd) { impl_->wait.Unwatch(fd); }
#endif

int PlainLoop::AddTimer(int interval_ms, std::function<void()> fn) {
  // An interval of 0 would make the timer due again on every pass.
  if (interval_ms < 1) interval_ms = 1;
  int id = impl_->next_timer_id++;
  impl_->timers[id] = Impl::Timer{interval_ms, NowMs() + interval_ms, fn};
  return id;
}

void PlainLoop::RemoveTimer(int id) { impl_->timers.erase(id); }

bool PlainLoop::RunOnce(int timeout_ms) {
  int64_t start = NowMs();
  int wait = timeout_ms;
  // Shortens the wait to the nearest due timer. With timeout -1 and a timer due in 30 ms, the wait
  // is 30; an overdue timer gives 0.
  for (auto& entry : impl_->timers) {
    int64_t left = entry.second.due_ms - start;
    if (left < 0) left = 0;
    if (wait < 0 || left < wait) wait = static_cast<int>(left);
  }

  bool ran = impl_->wait.WaitAndRun(wait, impl_->quit);

  int64_t now = NowMs();
  // Ids are collected first because a handler may add or remove timers while they run.
  std::vector<int> due;
  for (auto& entry : impl_->timers)
    if (entry.second.due_ms <= now) due.push_back(entry.first);
  for (int id : due) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) continue;  // removed by an earlier timer
    // The next due time is counted from now, not from the old due time, so missed ticks are not
    // caught up in a burst.
    it->second.due_ms = now + it->second.interval_ms;
    // A copy is taken because the handler may remove its own timer, which would destroy the stored
    // function.
    std::function<void()> fn = it->second.fn;
    fn();
    ran = true;
  }
  return ran;
}

void PlainLoop::Run() {
  // A Quit that came before Run is discarded. The reset after the loop lets the next Run start
  // fresh.
  impl_->quit = false;
  while (!impl_->quit) RunOnce(-1);
  impl_->quit = false;
}

void PlainLoop::Quit() {
  impl_->quit = true;
  impl_->wait.Wake();
}

bool PlainLoop::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (!done()) {
    int64_t left = deadline - NowMs();
    // done() is checked once more, so a condition met during the last pass still counts as
    // success.
    if (left <= 0) return done();
    RunOnce(static_cast<int>(left));
  }
  return true;
}

PlainLoop& GetPlainLoop() {
  // Never destroyed, so watches and timers stay valid during exit.
  static PlainLoop* loop = new PlainLoop();
  return *loop;
}

}  // namespace port
