// The plain loop on Windows: the thread's message pump, plus repeating
// timers. Window messages sent from other threads or processes, posted
// messages and socket notifications are all dispatched by it.
#include "platform/mainloop.h"

#include <atomic>
#include <chrono>
#include <map>
#include <vector>

#include "platform/win/winheaders.h"

namespace port {
namespace {

typedef std::chrono::steady_clock Clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct PlainLoop::Impl {
  struct Timer {
    int interval_ms;
    int64_t due_ms;
    std::function<void()> fn;
  };

  std::map<int, Timer> timers;
  int next_timer_id = 1;
  std::atomic<bool> quit{false};
  // Lets Quit from another thread end a wait at once.
  HANDLE wake = nullptr;
};

PlainLoop::PlainLoop() : impl_(new Impl) {
  impl_->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

PlainLoop::~PlainLoop() {
  if (impl_->wake) CloseHandle(impl_->wake);
  delete impl_;
}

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

  // Messages already in the queue count as well as new ones; messages sent
  // from other threads and processes are delivered during the wait's
  // PeekMessage as Windows does.
  const DWORD handles = impl_->wake ? 1 : 0;
  MsgWaitForMultipleObjectsEx(handles, handles ? &impl_->wake : nullptr,
                              wait < 0 ? INFINITE : static_cast<DWORD>(wait), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  bool ran = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      impl_->quit = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ran = true;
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
  if (impl_->wake) SetEvent(impl_->wake);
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

PlainLoop& GetPlainLoop() {
  static PlainLoop* loop = new PlainLoop();
  return *loop;
}

}  // namespace port
