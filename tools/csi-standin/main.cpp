// csi-standin: plays the CSI client on the bus so that drivers can be run
// and tested without the real control system. Prints one line for every
// message it receives and sends the commands it reads from standard input
// (or is given as arguments).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "tools/csi-standin/cstandin.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  g_standinStop = 1;
  if (g_signalPipe[1] >= 0) {
    char c = 1;
    ssize_t r = write(g_signalPipe[1], &c, 1);
    (void)r;
  }
}

void PrintHelp(FILE* out) {
  fprintf(out,
          "Usage: csi-standin [options] [command ...]\n"
          "Plays the CSI client on the bus (ZELVANOR_BUS): answers the announce of\n"
          "drivers with its window and workstation number, accepts their status,\n"
          "registration and deregistration, answers every wrapped message, and prints\n"
          "one line for every message it receives, e.g.\n"
          "  2184 param=<window> device=7 bit15\n"
          "  2187 param=0 IR 007 005 '1'\n"
          "Options:\n"
          "  -w, --workstation N   workstation number reported to drivers (default 1)\n"
          "  --no-input            do not read standard input; run until SIGINT/SIGTERM\n"
          "  --hang-on MSG         on receiving the wrapped message MSG, print it and\n"
          "                        never answer (for testing a peer that disappears)\n"
          "  -h, --help            this text\n"
          "Commands given as arguments are sent, in order, once a driver has\n"
          "registered. Standard input is read line by line; its end (or quit) ends\n"
          "the stand-in.\n\n%s",
          cstandin::Usage());
}

bool ParseInt(const char* text, int* value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = (int)v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int workstation = 1;
  bool readInput = true;
  int hangOn = -1;
  std::deque<std::string> pending;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintHelp(stdout);
      return 0;
    } else if (a == "-w" || a == "--workstation") {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], &workstation)) {
        fprintf(stderr, "csi-standin: %s needs a number\n", a.c_str());
        return 2;
      }
      ++i;
    } else if (a == "--no-input") {
      readInput = false;
    } else if (a == "--hang-on") {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], &hangOn)) {
        fprintf(stderr, "csi-standin: %s needs a message number\n", a.c_str());
        return 2;
      }
      ++i;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      fprintf(stderr, "csi-standin: unknown option %s (see --help)\n", a.c_str());
      return 2;
    } else {
      pending.push_back(a);
    }
  }

  signal(SIGPIPE, SIG_IGN);
  if (pipe(g_signalPipe) != 0) {
    perror("csi-standin: pipe");
    return 1;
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

  port::PlainLoop& loop = port::GetPlainLoop();
  cstandin standin(workstation, stdout);
  standin.SetHangOn(hangOn);
  if (!standin.Create()) {
    fprintf(stderr, "csi-standin: cannot create a window on the bus %s\n",
            port::BusDirectory().c_str());
    return 1;
  }
  standin.Print("ready window=%u workstation=%d", (unsigned)standin.GetWindow(), workstation);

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

  while (running && !g_standinStop) loop.RunOnce(-1);

  if (timer) loop.RemoveTimer(timer);
  port::GetMainLoop().Unwatch(g_signalPipe[0]);
  if (readInput) port::GetMainLoop().Unwatch(STDIN_FILENO);
  fflush(stdout);
  port::CloseBus();
  return 0;
}
