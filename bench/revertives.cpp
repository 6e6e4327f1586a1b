// How long a revertive takes to reach the CSI client and come back answered,
// beside a bare SendMessageA round trip to the same process. The CSI client
// is the csi-standin program on a private bus (its output goes to /dev/null;
// it formats and writes one line per message in both measurements).
//
// Usage: bench_revertives [count]   (default 4096)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bncs/ccsilink.h"
#include "platform/window.h"

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? atoi(argv[1]) : 4096;
  if (count < 1) count = 1;

  // A private prefix, bus and home, set before the port layer is first used.
  char tmpl[] = "/tmp/zv-bench-revertives-XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    return 1;
  }
  std::string dir = tmpl;
  mkdir((dir + "/home").c_str(), 0700);
  setenv("ZELVANOR_PREFIX", (dir + "/prefix").c_str(), 1);
  setenv("ZELVANOR_BUS", (dir + "/bus").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  char* args[] = {(char*)CSI_STANDIN_PATH, (char*)"--no-input", nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    fprintf(stderr, "cannot start %s\n", CSI_STANDIN_PATH);
    return 1;
  }

  ccsilink link;
  // The stand-in answers once its window is on the bus; ask until it does.
  bool connected = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(connected = link.Connect(nullptr, 1)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!connected) {
    fprintf(stderr, "the stand-in did not answer\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  link.RegisterDevice(1);
  HWND csi = link.GetCsiWindow();

  // Several rounds, the two measurements side by side in each, so that a
  // busy moment on the machine shows as an outlier instead of a bias.
  const int rounds = 5;
  std::vector<double> rev, bare;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
      link.SendIR(1, i % 4096 + 1, (i & 1) ? "1" : "0", 0, false, false);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) SendMessageA(csi, CSI_MSG_VALUE, 0, i);
    auto t2 = std::chrono::steady_clock::now();
    rev.push_back(Seconds(t0, t1) * 1e6 / count);
    bare.push_back(Seconds(t1, t2) * 1e6 / count);
    printf("round %d: revertive %.1f us, bare round trip %.1f us\n", round + 1, rev.back(),
           bare.back());
  }
  std::sort(rev.begin(), rev.end());
  std::sort(bare.begin(), bare.end());
  double r = rev[rounds / 2], b = bare[rounds / 2];
  printf("revertives (wrapped IR answered by a wrapped 2984), %d per round, median: %.1f us per revertive\n",
         count, r);
  printf("bare bus SendMessageA round trip to the same process, median: %.1f us per message\n", b);
  printf("revertive / bare round trip: %.2f\n", b > 0 ? r / b : 0.0);

  link.Disconnect();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  return 0;
}
