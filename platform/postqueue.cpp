// Posted messages: a queue of this process, dispatched by the main loop. The
// loop watches an eventfd that is signalled while the queue holds messages, so
// a backend needs to offer nothing but descriptor watches. Messages posted
// while a round of dispatching runs wait for the next round, so the other
// descriptors of the loop get their turn in between.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/mainloop.h"
#include "platform/windowinternal.h"

namespace {

struct Posted {
  uint64_t seq;
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  int socketTag;
  std::function<void()> after;
};

std::mutex g_mu;
std::deque<Posted>& Queue() {
  static std::deque<Posted>* queue = new std::deque<Posted>();
  return *queue;
}
uint64_t g_nextSeq = 1;
int g_wakeFd = -1;
bool g_watched = false;
pid_t g_wakePid = 0;

void Signal() {
  uint64_t one = 1;
  ssize_t r = write(g_wakeFd, &one, sizeof one);
  (void)r;
}

void DispatchRound(int fd, int ready) {
  uint64_t v;
  while (read(fd, &v, sizeof v) > 0) {
  }
  uint64_t last;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    last = g_nextSeq - 1;
  }
  for (;;) {
    Posted p;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      if (Queue().empty() || Queue().front().seq > last) break;
      p = Queue().front();
      Queue().pop_front();
    }
    port::detail::CallWindow(p.hwnd, p.msg, p.wParam, p.lParam, nullptr);
    if (p.after) p.after();
  }
  std::lock_guard<std::mutex> lock(g_mu);
  if (!Queue().empty()) Signal();
}

// Called with g_mu held.
void EnsureWakeLocked() {
  if (g_wakeFd >= 0 && g_wakePid == getpid()) return;
  g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g_wakePid = getpid();
  g_watched = false;
}

// Called with g_mu held: makes sure the wake descriptor exists and tells
// whether the caller must have the loop watch it (once per descriptor; the
// watch itself is set up after g_mu is released).
bool ClaimWatchLocked() {
  EnsureWakeLocked();
  const bool needWatch = !g_watched;
  g_watched = true;
  return needWatch;
}

}  // namespace

namespace port {
namespace detail {

void QueuePosted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int socketTag,
                 std::function<void()> afterDispatch) {
  bool needWatch = false;
  int fd;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    needWatch = ClaimWatchLocked();
    Posted p;
    p.seq = g_nextSeq++;
    p.hwnd = hwnd;
    p.msg = msg;
    p.wParam = wParam;
    p.lParam = lParam;
    p.socketTag = socketTag;
    p.after = afterDispatch;
    Queue().push_back(p);
    Signal();
    fd = g_wakeFd;
  }
  if (needWatch) GetMainLoop().Watch(fd, WATCH_READ, DispatchRound);
}

void EnsurePostQueue() {
  bool needWatch;
  int fd;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    needWatch = ClaimWatchLocked();
    fd = g_wakeFd;
  }
  if (needWatch) GetMainLoop().Watch(fd, WATCH_READ, DispatchRound);
}

void DropSocketNotifications(int socketTag) {
  if (socketTag < 0) return;
  std::lock_guard<std::mutex> lock(g_mu);
  std::deque<Posted>& q = Queue();
  for (auto it = q.begin(); it != q.end();) {
    if (it->socketTag == socketTag)
      it = q.erase(it);
    else
      ++it;
  }
}

}  // namespace detail
}  // namespace port
