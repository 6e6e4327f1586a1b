// The plain main loop: poll() over the watched descriptors, plus repeating
// timers. Used by headless tests and the command-line tools; the program
// installs its wxWidgets loop instead.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

#include "platform/mainloop.h"

namespace port {
namespace {

typedef std::chrono::steady_clock Clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct PlainLoop::Impl {
  struct WatchEntry {
    int events;
    FdHandler handler;
  };
  struct Timer {
    int interval_ms;
    int64_t due_ms;
    std::function<void()> fn;
  };

  std::map<int, WatchEntry> watches;
  std::map<int, Timer> timers;
  int next_timer_id = 1;
  std::atomic<bool> quit{false};
  // Lets Quit from another thread (or a signal-safe caller) end a poll at once.
  int wake_fd = -1;
};

PlainLoop::PlainLoop() : impl_(new Impl) {
  impl_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PlainLoop::~PlainLoop() {
  if (impl_->wake_fd >= 0) close(impl_->wake_fd);
  delete impl_;
}

void PlainLoop::Watch(int fd, int events, FdHandler handler) {
  if (fd < 0) return;
  if ((events & (WATCH_READ | WATCH_WRITE)) == 0) {
    impl_->watches.erase(fd);
    return;
  }
  impl_->watches[fd] = Impl::WatchEntry{events, handler};
}

void PlainLoop::Unwatch(int fd) { impl_->watches.erase(fd); }

int PlainLoop::AddTimer(int interval_ms, std::function<void()> fn) {
  if (interval_ms < 1) interval_ms = 1;
  int id = impl_->next_timer_id++;
  impl_->timers[id] = Impl::Timer{interval_ms, NowMs() + interval_ms, fn};
  return id;
}

void PlainLoop::RemoveTimer(int id) { impl_->timers.erase(id); }

bool PlainLoop::RunOnce(int timeout_ms) {
  int64_t start = NowMs();
  int wait = timeout_ms;
  for (auto& entry : impl_->timers) {
    int64_t left = entry.second.due_ms - start;
    if (left < 0) left = 0;
    if (wait < 0 || left < wait) wait = static_cast<int>(left);
  }

  std::vector<pollfd> fds;
  fds.reserve(impl_->watches.size() + 1);
  for (auto& entry : impl_->watches) {
    pollfd p{};
    p.fd = entry.first;
    if (entry.second.events & WATCH_READ) p.events |= POLLIN;
    if (entry.second.events & WATCH_WRITE) p.events |= POLLOUT;
    fds.push_back(p);
  }
  if (impl_->wake_fd >= 0) fds.push_back(pollfd{impl_->wake_fd, POLLIN, 0});

  int n = poll(fds.data(), fds.size(), wait);
  if (n < 0 && errno != EINTR) n = 0;
  bool ran = false;

  if (n > 0) {
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      if (p.fd == impl_->wake_fd) {
        uint64_t v;
        while (read(impl_->wake_fd, &v, sizeof v) > 0) {
        }
        continue;
      }
      // An earlier handler of this round may have dropped or replaced the watch.
      auto it = impl_->watches.find(p.fd);
      if (it == impl_->watches.end()) continue;
      int ready = 0;
      int want = it->second.events;
      if ((p.revents & POLLIN) && (want & WATCH_READ)) ready |= WATCH_READ;
      if ((p.revents & POLLOUT) && (want & WATCH_WRITE)) ready |= WATCH_WRITE;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ready |= WATCH_ERROR;
        // A hang-up is also the end of the data a reader waits for.
        if ((p.revents & POLLHUP) && (want & WATCH_READ)) ready |= WATCH_READ;
      }
      if (!ready) continue;
      FdHandler handler = it->second.handler;  // the handler may unwatch itself
      handler(p.fd, ready);
      ran = true;
      if (p.revents & POLLNVAL) {
        // Closed without being unwatched: polling it again would spin.
        auto again = impl_->watches.find(p.fd);
        if (again != impl_->watches.end()) impl_->watches.erase(again);
      }
    }
  }

  int64_t now = NowMs();
  std::vector<int> due;
  for (auto& entry : impl_->timers)
    if (entry.second.due_ms <= now) due.push_back(entry.first);
  for (int id : due) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) continue;  // removed by an earlier timer
    it->second.due_ms = now + it->second.interval_ms;
    std::function<void()> fn = it->second.fn;
    fn();
    ran = true;
  }
  return ran;
}

void PlainLoop::Run() {
  impl_->quit = false;
  while (!impl_->quit) RunOnce(-1);
  impl_->quit = false;
}

void PlainLoop::Quit() {
  impl_->quit = true;
  if (impl_->wake_fd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(impl_->wake_fd, &one, sizeof one);
    (void)r;
  }
}

bool PlainLoop::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (!done()) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return done();
    RunOnce(static_cast<int>(left));
  }
  return true;
}

}  // namespace port
