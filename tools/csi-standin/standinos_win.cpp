#include "tools/csi-standin/standinos.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "bncs/ccsilink.h"
#include "tools/csi-standin/cstandin.h"

namespace standinos {
namespace {

// Posted to the stand-in's window and taken out of the queue by Run's loop
// before dispatch, so the window procedure never sees them.
const UINT kInputArrived = WM_APP + 1;
const UINT kStopRequested = WM_APP + 2;
const UINT_PTR kPendingTimer = 1;

const char kReservedName[] = "csi-standin reserved message";

HANDLE g_stopEvent = nullptr;  // manual reset: set once by a stop request
std::atomic<HWND> g_window{nullptr};

// Lines read by the input thread, waiting for the window's thread. The
// thread posts one wake-up when it finds none pending, and the window's
// thread takes lines until the queue is empty before it clears that mark:
// no line waits without a wake-up on its way, and the message queue never
// fills with them.
struct InputQueue {
  std::mutex lock;
  std::deque<std::string> lines;
  bool ended = false;
  bool wakePending = false;

  void Deliver(std::deque<std::string>* more, bool end) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(lock);
      for (std::string& l : *more) lines.push_back(std::move(l));
      ended = ended || end;
      wake = !wakePending && (!lines.empty() || ended);
      wakePending = wakePending || wake;
    }
    more->clear();
    if (wake) PostMessageA(g_window.load(), kInputArrived, 0, 0);
  }
};

// Reads standard input (a pipe, a file or the console) and hands over
// complete lines; at the end, the last line even without its line end.
void ReadInput(std::shared_ptr<InputQueue> queue) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string partial;
  std::deque<std::string> lines;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    // A pipe's end is a failed read (broken pipe); a console's is a read of
    // nothing (Ctrl+Z).
    const bool ok = ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0;
    if (ok) {
      partial.append(buffer, n);
      size_t nl;
      while ((nl = partial.find('\n')) != std::string::npos) {
        lines.push_back(partial.substr(0, nl));
        partial.erase(0, nl + 1);
      }
    } else if (!partial.empty()) {
      lines.push_back(partial);
    }
    queue->Deliver(&lines, !ok);
    if (!ok) return;
  }
}

// Runs the lines that have arrived. False when the stand-in is to end
// ("quit", or the input has ended).
bool TakeInput(cstandin& standin, InputQueue& queue) {
  for (;;) {
    std::string line;
    {
      std::lock_guard<std::mutex> hold(queue.lock);
      if (queue.lines.empty()) {
        queue.wakePending = false;
        return !queue.ended;
      }
      line = std::move(queue.lines.front());
      queue.lines.pop_front();
    }
    if (!standin.Execute(line)) return false;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
    return FALSE;
  SetEvent(g_stopEvent);
  const HWND window = g_window.load();
  if (window) PostMessageA(window, kStopRequested, 0, 0);
  return TRUE;
}

bool Stopped() { return WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0; }

}  // namespace

bool Prepare() {
  // Registered message numbers are handed out from 0xC000 up, in the order
  // names are first registered on the desktop (window class names count
  // too). Under Wine a fresh wineserver gives the first name 0xC001, which
  // is also the fixed number of the drivers' announce: a program that
  // registers a message before anything else (a driver's GUI library can)
  // would own 49153 and take the announce for its own message, or the other
  // way round. The stand-in, started before the drivers, takes that number
  // first, with a name nobody sends, so later registrations get other
  // numbers. (Wine's user32 also takes the next numbers for its own classes
  // when the first window class is registered, here the stand-in's.) On
  // Windows the system's components have taken the first numbers at
  // start-up, and this is one more registration that does no harm.
  RegisterWindowMessageA(kReservedName);

  // Lines in the same bytes as on Linux ("\n" ends), for tests on both.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!g_stopEvent) {
    fprintf(stderr, "csi-standin: CreateEvent failed (error %lu)\n", GetLastError());
    return false;
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  return true;
}

bool LeaveToSystem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_CLOSE) {
    // A close request ("taskkill" without /f sends one) ends the stand-in
    // as "quit" does; the window goes with the stand-in.
    PostQuitMessage(0);
    *result = 0;
    return true;
  }
  if (msg == WM_COPYDATA || msg == CSI_MSG_ANNOUNCE) return false;
  // Below WM_USER: creation, sizing, activation, settings and the like.
  // From 0xC000 on: messages registered by name, which the shell and other
  // programs broadcast to every top-level window.
  if (msg < WM_USER || msg >= 0xC000) {
    *result = DefWindowProcA(hwnd, msg, wParam, lParam);
    return true;
  }
  return false;
}

void HangUntilStopped() {
  WaitForSingleObject(g_stopEvent, INFINITE);
  ExitProcess(0);
}

void ReportNoWindow() {
  fprintf(stderr, "csi-standin: cannot create its window (error %lu)\n", GetLastError());
}

int Run(cstandin& standin, bool readInput, std::deque<std::string> pending) {
  const HWND window = standin.GetWindow();
  g_window = window;
  std::shared_ptr<InputQueue> input;
  if (readInput) {
    // The thread may still wait in ReadFile when the stand-in ends: it
    // holds its own share of the queue, and the process's end stops it.
    input = std::make_shared<InputQueue>();
    std::thread(ReadInput, input).detach();
  }
  // Argument commands wait for a driver to register.
  if (!pending.empty()) SetTimer(window, kPendingTimer, 20, nullptr);

  bool running = true;
  MSG msg;
  while (running && !Stopped()) {
    // 0: WM_QUIT (a close request); -1: the queue is gone.
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    if (msg.hwnd == window && msg.message == kInputArrived && input) {
      running = TakeInput(standin, *input);
    } else if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == kPendingTimer) {
      while (running && !pending.empty() && standin.GetRegisteredDevice() != 0) {
        std::string cmd = pending.front();
        pending.pop_front();
        running = standin.Execute(cmd);
      }
      if (pending.empty()) KillTimer(window, kPendingTimer);
    } else if (msg.hwnd == window && msg.message == kStopRequested) {
      running = false;
    } else {
      DispatchMessageA(&msg);
    }
  }
  g_window = nullptr;
  fflush(stdout);
  return 0;
}

}  // namespace standinos
