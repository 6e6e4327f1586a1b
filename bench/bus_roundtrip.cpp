// Cost of one SendMessageA round trip to a window of another process over the
// bus, plain and as a WM_COPYDATA of a revertive's size (513 bytes) that the
// other window answers with a WM_COPYDATA of the same size sent back before
// it returns (as a wrapped message is answered by a wrapped 2984), beside a
// bare Unix-socket ping-pong with frames of the plain send's sizes (44 bytes
// out, 16 bytes back) measured in the same run. The Windows twin is
// bench_sendmessage.
//
//   bench_bus_roundtrip [iterations]   (default 20000)
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"

namespace {

const size_t kSendFrame = 44;   // a kind-1 frame without data
const size_t kResultFrame = 16; // a kind-2 frame
const DWORD kRevertiveSize = 513;  // a wrapped message in text form
const ULONG_PTR kRequest = 1, kAnswer = 2;  // dwData of the two WM_COPYDATA

long g_answers = 0;  // WM_COPYDATA answers that reached this process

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
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* in = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (in->dwData == kRequest) {
      // The answer goes back while the sender still waits for this send.
      char data[kRevertiveSize];
      memcpy(data, in->lpData, std::min<DWORD>(in->cbData, sizeof data));
      COPYDATASTRUCT out = {kAnswer, sizeof data, data};
      SendMessageA((HWND)wParam, WM_COPYDATA, (WPARAM)hwnd,
                   reinterpret_cast<LPARAM>(&out));
    } else if (in->dwData == kAnswer) {
      ++g_answers;
    }
    return 1;
  }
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
// waiting in poll() as the bus receiver does. Returns the client end.
int StartPingPong(pid_t* child) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  *child = fork();
  if (*child == 0) {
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
  return sv[0];
}

// A process with one window on the bus; returns its handle.
HWND StartBusPeer(pid_t* child) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return 0;
  *child = fork();
  if (*child == 0) {
    close(pipefd[0]);
    HWND w = MakeWindow();
    if (write(pipefd[1], &w, sizeof w) != sizeof w) _exit(1);
    close(pipefd[1]);
    port::GetPlainLoop().Run();
    _exit(0);
  }
  close(pipefd[1]);
  HWND target = 0;
  if (!ReadAll(pipefd[0], reinterpret_cast<char*>(&target), sizeof target)) target = 0;
  close(pipefd[0]);
  return target;
}

// Microseconds per round trip over `count` round trips; negative on failure.
double PingPongBatch(int fd, int count) {
  char out[kSendFrame] = {}, in[kResultFrame];
  double start = NowUs();
  for (int i = 0; i < count; ++i)
    if (!WriteAll(fd, out, sizeof out) || !ReadAll(fd, in, sizeof in)) return -1;
  return (NowUs() - start) / count;
}

double BusBatch(HWND target, int count) {
  double start = NowUs();
  for (int i = 0; i < count; ++i) {
    if (SendMessageA(target, WM_USER + 1, i, 0) != i + 1) {
      std::fprintf(stderr, "wrong result at %d\n", i);
      return -1;
    }
  }
  return (NowUs() - start) / count;
}

double CopyDataBatch(HWND own, HWND target, int count) {
  char data[kRevertiveSize] = "IR 001 0001 '1'";
  COPYDATASTRUCT cds = {kRequest, sizeof data, data};
  double start = NowUs();
  for (int i = 0; i < count; ++i) {
    long before = g_answers;
    SendMessageA(target, WM_COPYDATA, (WPARAM)own,
                 reinterpret_cast<LPARAM>(&cds));
    if (g_answers != before + 1) {
      fprintf(stderr, "no answer to WM_COPYDATA %d\n", i);
      return -1;
    }
  }
  return (NowUs() - start) / count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (iterations < 10) iterations = 10;
  // A private bus for the run.
  char tmpl[] = "/tmp/zv-bench-bus-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  setenv("ZELVANOR_BUS", (root + "/bus").c_str(), 1);

  pid_t pingChild = -1, busChild = -1;
  int fd = StartPingPong(&pingChild);
  HWND target = StartBusPeer(&busChild);
  // A sender has a window of its own, as the driver does; the answers to
  // WM_COPYDATA come there.
  HWND own = MakeWindow();
  bool ok = fd >= 0 && target != 0 && own != 0;
  // The three are measured in alternating batches, so that a busy moment of
  // the machine falls on all alike; the medians of the batches are compared.
  std::vector<double> plain, bus, copydata;
  const int batches = 10;
  int perBatch = iterations / batches;
  if (ok) {
    ok = PingPongBatch(fd, 500) > 0 && BusBatch(target, 500) > 0 &&
         CopyDataBatch(own, target, 500) > 0;  // warm-up
  }
  for (int b = 0; ok && b < batches; ++b) {
    double p = PingPongBatch(fd, perBatch);
    double m = BusBatch(target, perBatch);
    double c = CopyDataBatch(own, target, perBatch);
    ok = p > 0 && m > 0 && c > 0;
    plain.push_back(p);
    bus.push_back(m);
    copydata.push_back(c);
  }
  // The bus peer holds a copy of the ping-pong socket (it was forked later):
  // it goes first, so that the ping-pong server sees the end of its input.
  if (busChild > 0) {
    kill(busChild, SIGTERM);
    waitpid(busChild, nullptr, 0);
  }
  if (fd >= 0) close(fd);
  if (pingChild > 0) waitpid(pingChild, nullptr, 0);
  port::CloseBus();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (!ok) {
    std::fprintf(stderr, "measurement failed\n");
    return 1;
  }
  double p = Median(plain), m = Median(bus), c = Median(copydata);
  std::printf("round trips: %d in %d alternating batches (medians shown)\n", perBatch * batches,
              batches);
  std::printf("unix socket ping-pong (44/16 bytes):               %.2f us per round trip\n", p);
  std::printf("SendMessageA over the bus:                         %.2f us per round trip\n", m);
  std::printf("WM_COPYDATA 513 bytes answered by WM_COPYDATA 513: %.2f us per round trip\n", c);
  std::printf("ratio bus / ping-pong:                             %.2f (goal: within 2)\n", m / p);
  std::fflush(stdout);
  return 0;
}
