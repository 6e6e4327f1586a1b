// The running driver measured from outside: a private prefix, bus and home;
// this process plays the mixer (a TCP listener the driver connects to, so
// the moment each message is sent is known exactly); the CSI client is the
// csi-standin program, whose output lines are time-stamped as they arrive.
// The driver needs an X display (run the benchmarks under `xvfb-run -a`).
//
// Built with ZV_BENCH_WINE, the same benchmarks run the Windows programs
// (zelvanor.exe, csi-standin.exe) under Wine in a light prefix of their own
// (one wineserver), and the floors come from a Windows program beside them
// (bench_revertives.exe --floor): this process plays the mixer as before.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bncs/ccsilink.h"
#include "tests/e2e/childprocess.h"

typedef std::chrono::steady_clock BenchClock;

class DriverBench {
 public:
  DriverBench();
  ~DriverBench();

  // Starts the stand-in and the driver of device 1 with M/E bank processing
  // as given (and the QueueDrain setting, when not empty), accepts the
  // driver's mixer connection and waits until the driver answers a poll.
  // False (with a message on stderr) on failure.
  bool Start(bool meBanks, const std::string& queueDrain = "");
  // A device setting that Start writes in place of its own value (DebugMode,
  // for one) or beside the others; call it before Start.
  void SetDeviceKey(const std::string& key, const std::string& value) {
    deviceKeys_[key] = value;
  }

  // The floors, `rounds` times: `revertives` revertives sent through a CSI
  // link of the benchmark's own (as device 2, not registered) to the same
  // stand-in, answered as the driver's are, then `bareRoundTrips` bare
  // SendMessageA round trips to the stand-in. On Linux the link is this
  // process's; under Wine it is bench_revertives.exe, started for each call
  // (its start is not measured). False (with a message on stderr) when no
  // link came up.
  struct Floor {
    double revertiveMicros;  // per revertive
    double bareMicros;       // per bare round trip (0 when none were sent)
  };
  bool Floors(int revertives, int bareRoundTrips, int rounds, std::vector<Floor>* floors);

  // Sends mixer bytes on the driver's connection; false when it broke.
  bool SendBytes(const std::vector<unsigned char>& bytes);
  static std::vector<unsigned char> Stb(int cls, int super, int source, bool on);
  static std::vector<unsigned char> Btb(int me, int cls, int super, int source, bool on);

  ChildProcess& Standin() { return *standin_; }
  // Waits until `count` lines from `from` on contain `needle`; returns the
  // index of the last of them, or -1 after timeoutMs.
  int WaitCount(const std::string& needle, int count, int from, int timeoutMs);
  // Sends a command line to the stand-in.
  void Command(const std::string& line) { standin_->Send(line); }

  pid_t DriverPid() const { return driver_ ? driver_->Pid() : -1; }
  // CPU time (user + system) the driver has used so far, in seconds.
  double DriverCpuSeconds() const;
  // The driver's resident memory now and at its peak so far, in kB (VmRSS
  // and VmHWM of /proc/<pid>/status; 0 when unknown).
  long DriverResidentKb(bool peak) const;

 private:
  // The environment the programs run with.
  std::map<std::string, std::string> Env() const;
  // A program line for one of the programs measured (wine in front of a
  // Windows program).
  static std::vector<std::string> ProgramLine(const std::string& program);

  std::string dir_;
  std::map<std::string, std::string> deviceKeys_;
  int listenFd_ = -1;
  int port_ = 0;
  int connFd_ = -1;
  std::unique_ptr<ChildProcess> standin_;
  std::unique_ptr<ChildProcess> driver_;
  std::unique_ptr<ccsilink> link_;
};

double Millis(BenchClock::time_point a, BenchClock::time_point b);
// The value at fraction q (0..1) of sorted values.
double Percentile(std::vector<double> values, double q);
