/*
 * Holds the POSIX side of standinos. A self-pipe turns SIGINT and SIGTERM into a readable
 * descriptor, and Run drives the port layer's loop with watches on that pipe and on standard
 * input, plus a 20 ms timer for argument commands. Prepare must run first: Run watches
 * g_signalPipe[0], and HangUntilStopped relies on the handler setting g_stop. Run ends on a stop
 * request, the end of input or "quit", then removes its watches and closes the bus.
 */
#include "tools/csi-standin/standinos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/mainloop.h"
#include "tools/csi-standin/cstandin.h"

namespace standinos {
namespace {

volatile sig_atomic_t g_stop = 0;
int g_signalPipe[2] = {-1, -1};

// Does only async-signal-safe work: it sets the flag and writes one byte so that a loop blocked in
// RunOnce wakes. The write end is non-blocking, so a full pipe drops the byte instead of blocking
// the handler.
void OnSignal(int) {
  g_stop = 1;
  if (g_signalPipe[1] >= 0) {
    char c = 1;
    ssize_t r = write(g_signalPipe[1], &c, 1);
    (void)r;
  }
}

}  // namespace

bool Prepare() {
  signal(SIGPIPE, SIG_IGN);
  if (pipe(g_signalPipe) != 0) {
    perror("csi-standin: pipe");
    return false;
  }
  fcntl(g_signalPipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(g_signalPipe[1], F_SETFD, FD_CLOEXEC);
  fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return true;
}

bool LeaveToSystem(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }

void HangUntilStopped() {
  while (!g_stop) pause();
  _exit(0);
}

void ReportNoWindow() {
  fprintf(stderr, "csi-standin: cannot create a window on the bus %s\n",
          port::BusDirectory().c_str());
}

int Run(cstandin& standin, bool readInput, std::deque<std::string> pending) {
  port::PlainLoop& loop = port::GetPlainLoop();
  bool running = true;
  port::GetMainLoop().Watch(g_signalPipe[0], port::WATCH_READ, [&](int fd, int) {
    char buf[16];
    ssize_t r = read(fd, buf, sizeof buf);
    (void)r;
    running = false;
    loop.Quit();
  });

  std::string partial;
  if (readInput) {
    port::GetMainLoop().Watch(STDIN_FILENO, port::WATCH_READ, [&](int fd, int) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      // Interrupted or would-block reads wait for the next readiness. Zero bytes or any other
      // error count as the end of input.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (n <= 0) {
        // End of input: a last line without its line end still counts.
        port::GetMainLoop().Unwatch(fd);
        if (!partial.empty()) standin.Execute(partial);
        partial.clear();
        running = false;
        loop.Quit();
        return;
      }
      partial.append(buf, (size_t)n);
      size_t nl;
      // Testing running stops at "quit", so lines that follow it in the same read are never run.
      while (running && (nl = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, nl);
        partial.erase(0, nl + 1);
        if (!standin.Execute(line)) {
          running = false;
          loop.Quit();
        }
      }
    });
  }

  // Argument commands wait for a driver to register.
  int timer = 0;
  if (!pending.empty()) {
    timer = loop.AddTimer(20, [&]() {
      // Fires every 20 ms and sends nothing while GetRegisteredDevice is 0. Once a device is
      // registered, all pending commands run in one turn.
      while (running && !pending.empty() && standin.GetRegisteredDevice() != 0) {
        std::string cmd = pending.front();
        pending.pop_front();
        if (!standin.Execute(cmd)) {
          running = false;
          loop.Quit();
        }
      }
    });
  }

  while (running && !g_stop) loop.RunOnce(-1);

  if (timer) loop.RemoveTimer(timer);
  port::GetMainLoop().Unwatch(g_signalPipe[0]);
  if (readInput) port::GetMainLoop().Unwatch(STDIN_FILENO);
  fflush(stdout);
  port::CloseBus();
  return 0;
}

}  // namespace standinos
