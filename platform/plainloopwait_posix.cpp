// The plain loop's wait on Linux: poll() over the watched descriptors and an
// eventfd that Wake writes, so that Quit from another thread (or a
// signal-safe caller) ends a poll at once.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/plainloopwait.h"

namespace port {

struct PlainLoopWait::Impl {
  struct WatchEntry {
    int events;
    FdHandler handler;
  };

  std::map<int, WatchEntry> watches;
  int wake_fd = -1;
};

PlainLoopWait::PlainLoopWait() : impl_(new Impl) {
  impl_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PlainLoopWait::~PlainLoopWait() {
  if (impl_->wake_fd >= 0) close(impl_->wake_fd);
  delete impl_;
}

void PlainLoopWait::Watch(int fd, int events, FdHandler handler) {
  if (fd < 0) return;
  if ((events & (WATCH_READ | WATCH_WRITE)) == 0) {
    impl_->watches.erase(fd);
    return;
  }
  impl_->watches[fd] = Impl::WatchEntry{events, handler};
}

void PlainLoopWait::Unwatch(int fd) { impl_->watches.erase(fd); }

void PlainLoopWait::Wake() {
  if (impl_->wake_fd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(impl_->wake_fd, &one, sizeof one);
    (void)r;
  }
}

bool PlainLoopWait::WaitAndRun(int wait_ms, std::atomic<bool>& /*quit*/) {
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

  int n = poll(fds.data(), fds.size(), wait_ms);
  if (n < 0 && errno != EINTR) n = 0;
  bool ran = false;
  if (n <= 0) return false;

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
  return ran;
}

}  // namespace port
