// Cost of one SendMessageA round trip to a hidden top-level window of another
// process on Windows (or Wine), beside a bare anonymous-pipe ping-pong with
// frames of the same sizes as the Linux bus's (44 bytes out, 16 bytes back),
// measured in the same run. The other process is this program started again
// with --peer: its window answers
//   - WM_USER + 1 with wParam + 1 (a plain message),
//   - a WM_COPYDATA of a revertive's size (513 bytes) by sending a
//     WM_COPYDATA of the same size back to the sender's window before it
//     returns, as a wrapped message is answered by a wrapped 2984,
// and a thread of it echoes the pipe frames. The Linux twin is
// bench_bus_roundtrip.
//
//   bench_sendmessage [iterations]   (default 20000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/roundtrip.h"
#include "platform/window.h"

namespace {

bool ReadAll(HANDLE h, char* p, DWORD n) {
  while (n > 0) {
    DWORD r = 0;
    if (!ReadFile(h, p, n, &r, nullptr) || r == 0) return false;
    p += r;
    n -= r;
  }
  return true;
}

bool WriteAll(HANDLE h, const char* p, DWORD n) {
  while (n > 0) {
    DWORD w = 0;
    if (!WriteFile(h, p, n, &w, nullptr) || w == 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

// The peer: reports its window on standard output, echoes pipe frames on a
// thread and serves its window until standard input ends.
int RunPeer() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  HWND window = bench::MakeEchoWindow();
  if (!window) return 1;
  char line[64];
  int n = snprintf(line, sizeof line, "window=%llu\n",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  if (!WriteAll(out, line, static_cast<DWORD>(n))) return 1;
  DWORD mainThread = GetCurrentThreadId();
  std::thread echo([in, out, mainThread] {
    char request[bench::kSendFrame], result[bench::kResultFrame] = {};
    while (ReadAll(in, request, sizeof request) && WriteAll(out, result, sizeof result)) {
    }
    PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
  });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  echo.join();
  return 0;
}

struct Peer {
  PROCESS_INFORMATION pi = {};
  HANDLE toPeer = nullptr, fromPeer = nullptr;
  HWND window = nullptr;
};

// Starts this program again as the peer; false when it did not report its
// window within 20 s.
bool StartPeer(Peer* peer) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE childIn = nullptr, childOut = nullptr;
  if (!CreatePipe(&childIn, &peer->toPeer, &inherit, 0) ||
      !CreatePipe(&peer->fromPeer, &childOut, &inherit, 0))
    return false;
  SetHandleInformation(peer->toPeer, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(peer->fromPeer, HANDLE_FLAG_INHERIT, 0);
  char self[MAX_PATH];
  DWORD len = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string cmd = "\"" + std::string(self, len) + "\" --peer";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childIn;
  si.hStdOutput = childOut;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  bool started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &si, &peer->pi) != 0;
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (!started) return false;
  // One line, read a byte at a time so that nothing of the echo is taken.
  std::string line;
  char c;
  while (ReadAll(peer->fromPeer, &c, 1) && c != '\n' && line.size() < 64) line += c;
  if (line.compare(0, 7, "window=") != 0) return false;
  peer->window = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(line.c_str() + 7, nullptr, 10)));
  return IsWindow(peer->window) != 0;
}

void StopPeer(Peer* peer) {
  if (peer->toPeer) CloseHandle(peer->toPeer);  // the peer's input ends: it leaves
  if (peer->pi.hProcess) {
    if (WaitForSingleObject(peer->pi.hProcess, 10000) != WAIT_OBJECT_0)
      TerminateProcess(peer->pi.hProcess, 1);
    CloseHandle(peer->pi.hProcess);
    CloseHandle(peer->pi.hThread);
  }
  if (peer->fromPeer) CloseHandle(peer->fromPeer);
}

// Microseconds per round trip over `count` round trips; negative on failure.
double PipeBatch(const Peer& peer, int count) {
  char out[bench::kSendFrame] = {}, in[bench::kResultFrame];
  double start = bench::NowUs();
  for (int i = 0; i < count; ++i)
    if (!WriteAll(peer.toPeer, out, sizeof out) || !ReadAll(peer.fromPeer, in, sizeof in))
      return -1;
  return (bench::NowUs() - start) / count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--peer") == 0) return RunPeer();
  int iterations = argc > 1 ? atoi(argv[1]) : 20000;
  if (iterations < 10) iterations = 10;

  Peer peer;
  bool ok = StartPeer(&peer);
  HWND own = ok ? bench::MakeEchoWindow() : nullptr;  // the answers to WM_COPYDATA come here
  ok = ok && own != nullptr;
  if (!ok) fprintf(stderr, "the peer process did not report its window\n");
  bench::RoundTripFigures figures;
  ok = ok && bench::MeasureRoundTrips(
                 iterations, [&peer](int count) { return PipeBatch(peer, count); }, own,
                 peer.window, &figures);
  StopPeer(&peer);
  if (own) DestroyWindow(own);
  if (!ok) {
    fprintf(stderr, "measurement failed\n");
    return 1;
  }
  bench::PrintRoundTrips(figures, "anonymous pipe ping-pong (44/16 bytes):",
                         "SendMessageA to the other process:", "");
  return 0;
}
