// How long a revertive takes to reach the CSI client and come back answered,
// beside a bare SendMessageA round trip to the same process. The CSI client
// is the csi-standin program, started by this program (its output goes to
// the null device; it formats and writes one line per message in both
// measurements). On Linux the two meet on a private bus; on Windows (and
// under Wine) among the desktop's windows, the stand-in being csi-standin.exe
// of the same build.
//
// Usage: bench_revertives [count]   (default 4096)
//        bench_revertives --floor [count] [rounds] [bare count]
// The second form measures against a stand-in that is already running (the
// driver benchmarks under Wine use it for their floors, as a Windows
// program beside the driver) and prints one line per round:
//   floor revertive_us=<us per revertive> bare_us=<us per bare round trip>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bncs/ccsilink.h"
#include "platform/window.h"

#ifdef _WIN32
#ifndef STANDIN_DIR
#error "STANDIN_DIR must name the stand-in's folder relative to this program's"
#endif
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

typedef std::chrono::steady_clock Clock;

double Micros(Clock::time_point a, Clock::time_point b, int count) {
  return std::chrono::duration<double, std::micro>(b - a).count() / count;
}

#ifdef _WIN32
// csi-standin.exe of the same build, with its output on the null device.
class Standin {
 public:
  bool Start() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, n);
    path.erase(path.find_last_of("\\/") + 1);
    path += STANDIN_DIR "\\csi-standin.exe";
    std::string cmd = "\"" + path + "\" --no-input";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    bool started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &si, &pi_) != 0;
    CloseHandle(nul);
    if (!started) {
      fprintf(stderr, "cannot start %s (error %lu)\n", path.c_str(), GetLastError());
      return false;
    }
    // Its window first, before this process makes one: the stand-in has to
    // be the first to register a message number (see csi-standin).
    Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (!(window_ = FindOwnWindow()) && Clock::now() < end &&
           WaitForSingleObject(pi_.hProcess, 10) == WAIT_TIMEOUT) {
    }
    return window_ != nullptr;
  }
  void Stop() {
    if (!pi_.hProcess) return;
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);  // a close request ends it
    if (WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    pi_ = {};
  }

 private:
  HWND FindOwnWindow() const {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "csi_standin", nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pi_.dwProcessId) return w;
    }
    return nullptr;
  }

  PROCESS_INFORMATION pi_ = {};
  HWND window_ = nullptr;
};
#else
// csi-standin on a private prefix, bus and home, with its output on
// /dev/null.
class Standin {
 public:
  bool Start() {
    char tmpl[] = "/tmp/zv-bench-revertives-XXXXXX";
    if (!mkdtemp(tmpl)) {
      perror("mkdtemp");
      return false;
    }
    dir_ = tmpl;
    mkdir((dir_ + "/home").c_str(), 0700);
    // Set before the port layer is first used.
    setenv("ZELVANOR_PREFIX", (dir_ + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (dir_ + "/bus").c_str(), 1);
    setenv("HOME", (dir_ + "/home").c_str(), 1);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* args[] = {(char*)CSI_STANDIN_PATH, (char*)"--no-input", nullptr};
    int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      fprintf(stderr, "cannot start %s\n", CSI_STANDIN_PATH);
      pid_ = -1;
      return false;
    }
    return true;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir_.c_str());
      dir_.clear();
    }
  }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};
#endif

// The link asks until the stand-in answers (it may still be starting).
bool ConnectLink(ccsilink& link) {
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (!link.Connect(nullptr, 1)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One round: `count` revertives of `device`, then `bareCount` bare round
// trips; microseconds per message of each (0 for none).
void Round(ccsilink& link, int device, int count, int bareCount, double* revertive,
           double* bare) {
  HWND csi = link.GetCsiWindow();
  Clock::time_point t0 = Clock::now();
  for (int i = 0; i < count; ++i)
    link.SendIR(device, i % 4096 + 1, (i & 1) ? "1" : "0", 0, false, false);
  Clock::time_point t1 = Clock::now();
  for (int i = 0; i < bareCount; ++i) SendMessageA(csi, CSI_MSG_VALUE, 0, i);
  Clock::time_point t2 = Clock::now();
  *revertive = count > 0 ? Micros(t0, t1, count) : 0;
  *bare = bareCount > 0 ? Micros(t1, t2, bareCount) : 0;
}

// Against a stand-in that runs already, as device 2 and not registered: the
// stand-in keeps sending its commands to the driver that registered.
int Floor(int count, int rounds, int bareCount) {
  ccsilink link;
  if (!ConnectLink(link)) {
    fprintf(stderr, "no stand-in answered\n");
    return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    double revertive = 0, bare = 0;
    Round(link, 2, count, bareCount, &revertive, &bare);
    printf("floor revertive_us=%.2f bare_us=%.2f\n", revertive, bare);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--floor") == 0) {
    int count = argc > 2 ? atoi(argv[2]) : 4096;
    int rounds = argc > 3 ? atoi(argv[3]) : 1;
    int bareCount = argc > 4 ? atoi(argv[4]) : count;
    return Floor(std::max(count, 1), std::max(rounds, 1), std::max(bareCount, 0));
  }
  int count = argc > 1 ? atoi(argv[1]) : 4096;
  if (count < 1) count = 1;

  Standin standin;
  if (!standin.Start()) {
    fprintf(stderr, "the stand-in did not start\n");
    standin.Stop();
    return 1;
  }
  int rc = 0;
  {
    ccsilink link;
    if (!ConnectLink(link)) {
      fprintf(stderr, "the stand-in did not answer\n");
      rc = 1;
    } else {
      link.RegisterDevice(1);
      // Several rounds, the two measurements side by side in each, so that a
      // busy moment on the machine shows as an outlier instead of a bias.
      const int rounds = 5;
      std::vector<double> rev, bare;
      for (int round = 0; round < rounds; ++round) {
        double r = 0, b = 0;
        Round(link, 1, count, count, &r, &b);
        rev.push_back(r);
        bare.push_back(b);
        printf("round %d: revertive %.1f us, bare round trip %.1f us\n", round + 1, r, b);
      }
      std::sort(rev.begin(), rev.end());
      std::sort(bare.begin(), bare.end());
      double r = rev[rounds / 2], b = bare[rounds / 2];
      printf("revertives (wrapped IR answered by a wrapped 2984), %d per round, median: %.1f us "
             "per revertive\n",
             count, r);
      printf("bare SendMessageA round trip to the same process, median: %.1f us per message\n", b);
      printf("revertive / bare round trip: %.2f\n", b > 0 ? r / b : 0.0);
      fflush(stdout);
      link.Disconnect();
    }
  }
  standin.Stop();
  return rc;
}
