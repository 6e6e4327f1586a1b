// The plain loop's wait on Windows: the thread's message pump. Window
// messages sent from other threads or processes, posted messages and socket
// notifications are all dispatched by it; an event lets Quit from another
// thread end a wait at once.
#include "platform/plainloopwait.h"

#include "platform/win/winheaders.h"

namespace port {

struct PlainLoopWait::Impl {
  HANDLE wake = nullptr;
};

PlainLoopWait::PlainLoopWait() : impl_(new Impl) {
  impl_->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

PlainLoopWait::~PlainLoopWait() {
  if (impl_->wake) CloseHandle(impl_->wake);
  delete impl_;
}

void PlainLoopWait::Wake() {
  if (impl_->wake) SetEvent(impl_->wake);
}

bool PlainLoopWait::WaitAndRun(int wait_ms, std::atomic<bool>& quit) {
  // Messages already in the queue count as well as new ones; messages sent
  // from other threads and processes are delivered during the wait's
  // PeekMessage as Windows does.
  const DWORD handles = impl_->wake ? 1 : 0;
  MsgWaitForMultipleObjectsEx(handles, handles ? &impl_->wake : nullptr,
                              wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  bool ran = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ran = true;
  }
  return ran;
}

}  // namespace port
