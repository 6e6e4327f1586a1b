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

#include "bench/roundtrip.h"
#include "platform/mainloop.h"
#include "platform/window.h"

namespace {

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

// The baseline: a server that answers each 44-byte frame with 16 bytes,
// waiting in poll() as the bus receiver does. Returns the client end.
int StartPingPong(pid_t* child) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  *child = fork();
  if (*child == 0) {
    close(sv[0]);
    char in[bench::kSendFrame], out[bench::kResultFrame] = {};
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
    HWND w = bench::MakeEchoWindow();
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
  char out[bench::kSendFrame] = {}, in[bench::kResultFrame];
  double start = bench::NowUs();
  for (int i = 0; i < count; ++i)
    if (!WriteAll(fd, out, sizeof out) || !ReadAll(fd, in, sizeof in)) return -1;
  return (bench::NowUs() - start) / count;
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
  HWND own = bench::MakeEchoWindow();
  bench::RoundTripFigures figures;
  bool ok = fd >= 0 && target != 0 && own != 0 &&
            bench::MeasureRoundTrips(
                iterations, [fd](int count) { return PingPongBatch(fd, count); }, own, target,
                &figures);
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
  bench::PrintRoundTrips(figures, "unix socket ping-pong (44/16 bytes):",
                         "SendMessageA over the bus:", " (goal: within 2)");
  return 0;
}
