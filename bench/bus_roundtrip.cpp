// Cost of one SendMessageA round trip to a window of another process over the
// bus, beside a bare Unix-socket ping-pong with frames of the same sizes
// (44 bytes out, 16 bytes back) measured in the same run.
//
//   bench_bus_roundtrip [iterations]   (default 20000)
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/mainloop.h"
#include "platform/window.h"

namespace {

const size_t kSendFrame = 44;   // a kind-1 frame without data
const size_t kResultFrame = 16; // a kind-2 frame

double NowUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ReadAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

LRESULT EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam) + 1;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = EchoProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = "bench_echo";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "bench_echo", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

// The baseline: a server that answers each 44-byte frame with 16 bytes,
// waiting in poll() as the bus receiver does.
double PingPongUs(int iterations) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(sv[0]);
    char in[kSendFrame], out[kResultFrame] = {};
    for (;;) {
      pollfd p = {sv[1], POLLIN, 0};
      if (poll(&p, 1, -1) < 0) _exit(1);
      if (!ReadAll(sv[1], in, sizeof in)) _exit(0);
      if (!WriteAll(sv[1], out, sizeof out)) _exit(0);
    }
  }
  close(sv[1]);
  char out[kSendFrame] = {}, in[kResultFrame];
  for (int i = 0; i < 1000; ++i) {  // warm-up
    WriteAll(sv[0], out, sizeof out);
    ReadAll(sv[0], in, sizeof in);
  }
  double start = NowUs();
  for (int i = 0; i < iterations; ++i) {
    if (!WriteAll(sv[0], out, sizeof out) || !ReadAll(sv[0], in, sizeof in)) return -1;
  }
  double us = (NowUs() - start) / iterations;
  close(sv[0]);
  waitpid(child, nullptr, 0);
  return us;
}

double BusUs(int iterations) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    HWND w = MakeWindow();
    if (write(pipefd[1], &w, sizeof w) != sizeof w) _exit(1);
    close(pipefd[1]);
    port::GetPlainLoop().Run();
    _exit(0);
  }
  close(pipefd[1]);
  HWND target = 0;
  if (!ReadAll(pipefd[0], reinterpret_cast<char*>(&target), sizeof target) || !target) return -1;
  close(pipefd[0]);
  MakeWindow();  // a sender has a window of its own, as the driver does
  for (int i = 0; i < 1000; ++i) SendMessageA(target, WM_USER + 1, i, 0);
  double start = NowUs();
  for (int i = 0; i < iterations; ++i) {
    if (SendMessageA(target, WM_USER + 1, i, 0) != i + 1) {
      std::fprintf(stderr, "wrong result at %d\n", i);
      return -1;
    }
  }
  double us = (NowUs() - start) / iterations;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (iterations < 1) iterations = 1;
  // A private bus for the run.
  char tmpl[] = "/tmp/zv-bench-bus-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  setenv("ZELVANOR_BUS", (root + "/bus").c_str(), 1);

  double plain = PingPongUs(iterations);
  double bus = BusUs(iterations);
  port::CloseBus();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (plain <= 0 || bus <= 0) {
    std::fprintf(stderr, "measurement failed\n");
    return 1;
  }
  std::printf("iterations: %d\n", iterations);
  std::printf("unix socket ping-pong (44/16 bytes): %.2f us per round trip\n", plain);
  std::printf("SendMessageA over the bus:           %.2f us per round trip\n", bus);
  std::printf("ratio bus / ping-pong:               %.2f (goal: within 2)\n", bus / plain);
  return 0;
}
