#include "bench/driverbench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mixer/kahunamessages.h"
#include "tests/e2e/wineprefix.h"

#ifndef ZELVANOR_PATH
#error "ZELVANOR_PATH must name the driver program"
#endif
#ifndef CSI_STANDIN_PATH
#error "CSI_STANDIN_PATH must name the CSI client stand-in"
#endif
#if defined(ZV_BENCH_WINE) && (!defined(ZV_WINE_TEMPLATE) || !defined(BENCH_REVERTIVES_PATH))
#error "ZV_WINE_TEMPLATE and BENCH_REVERTIVES_PATH must name the Wine prefix template and bench_revertives.exe"
#endif

double Millis(BenchClock::time_point a, BenchClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t i = static_cast<size_t>(q * (values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

DriverBench::DriverBench() {
  dir_ = MakeTempDir("bench-driver");
#ifdef ZV_BENCH_WINE
  if (!MakeWinePrefix(ZV_WINE_TEMPLATE, dir_ + "/prefix"))
    fprintf(stderr, "no Wine prefix in %s\n", dir_.c_str());
#else
  // This process joins the same bus for its own round trips, so the
  // variables are set here before the port layer is first used.
  setenv("ZELVANOR_PREFIX", (dir_ + "/prefix").c_str(), 1);
  setenv("ZELVANOR_BUS", (dir_ + "/bus").c_str(), 1);
  setenv("HOME", (dir_ + "/home").c_str(), 1);
#endif
  // mkdir results are ignored. drive_c/windows must exist because Start writes DEV_001.INI there.
  for (const char* sub : {"/prefix", "/prefix/drive_c", "/prefix/drive_c/windows", "/bus", "/home"})
    mkdir((dir_ + sub).c_str(), 0700);
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
}

// The children are killed before the wineserver is ended and before their directory is removed.
DriverBench::~DriverBench() {
  if (driver_) driver_->Kill();
  if (standin_) standin_->Kill();
#ifdef ZV_BENCH_WINE
  EndWineServer(dir_ + "/prefix");
#endif
  if (connFd_ >= 0) close(connFd_);
  if (listenFd_ >= 0) close(listenFd_);
  if (!dir_.empty()) RunCommand("rm -rf '" + dir_ + "'");
}

// Under Wine the Wine variables are merged over the home ones. Otherwise the children get the same
// prefix and bus this process set for itself.
std::map<std::string, std::string> DriverBench::Env() const {
  std::map<std::string, std::string> env = {{"HOME", dir_ + "/home"},
                                            {"XDG_CONFIG_HOME", dir_ + "/home/.config"},
                                            {"XDG_CACHE_HOME", dir_ + "/home/.cache"},
                                            {"XDG_DATA_HOME", dir_ + "/home/.local/share"}};
#ifdef ZV_BENCH_WINE
  for (const auto& kv : WineEnv(dir_ + "/prefix")) env[kv.first] = kv.second;
  // The driver's trace (OutputDebugString) reaches no debugger, as the
  // Linux driver's goes to /dev/null.
  env["WINEDEBUG"] = "-all";
#else
  env["ZELVANOR_PREFIX"] = dir_ + "/prefix";
  env["ZELVANOR_BUS"] = dir_ + "/bus";
#endif
  return env;
}

std::vector<std::string> DriverBench::ProgramLine(const std::string& program) {
#ifdef ZV_BENCH_WINE
  return {Wine64Loader(), program};
#else
  return {program};
#endif
}

bool DriverBench::Start(bool meBanks, const std::string& queueDrain) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    fprintf(stderr, "the driver needs an X display: run this under xvfb-run -a\n");
    return false;
  }
  // Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back so
  // it can be written into the INI as IP_Port.
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listenFd_, 4) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    perror("mixer listener");
    return false;
  }
  port_ = ntohs(a.sin_port);

  // Defaults first; a key given through SetDeviceKey replaces its default in place, and keys with
  // no default are appended. For example, DebugMode=1 replaces "0" in the same position.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(port_)},
      {"DebugMode", "0"},          {"LoggingMode", "0"},
      {"CaptureMode", "0"},        {"EnableMEbanks", meBanks ? "1" : "0"}};
  if (!queueDrain.empty()) keys.push_back({"QueueDrain", queueDrain});
  std::map<std::string, std::string> extra = deviceKeys_;
  for (auto& key : keys) {
    auto given = extra.find(key.first);
    if (given == extra.end()) continue;
    key.second = given->second;
    extra.erase(given);
  }
  for (const auto& key : extra) keys.push_back(key);
  // The INI is written in binary mode so the CRLF line ends go out unchanged.
  std::ofstream ini(dir_ + "/prefix/drive_c/windows/DEV_001.INI", std::ios::binary);
  ini << "[zelvanor]\r\n";
  for (const auto& key : keys) ini << key.first << "=" << key.second << "\r\n";
  ini.close();

  // The stand-in first: under Wine it must be the first to register a
  // message number (see csi-standin).
  standin_.reset(new ChildProcess(ProgramLine(CSI_STANDIN_PATH), Env(), dir_ + "/standin.err"));
  if (standin_->WaitLine("ready window=", 30000) < 0) {
    fprintf(stderr, "the stand-in did not start\n");
    return false;
  }
  // The driver's trace output is not part of what is measured; it goes to
  // /dev/null as it would go to no debugger.
  std::vector<std::string> driverLine = ProgramLine(ZELVANOR_PATH);
  // The "1" argument makes the driver run as device 1.
  driverLine.push_back("1");
  driver_.reset(new ChildProcess(driverLine, Env(), "/dev/null", dir_));

  // Waits up to 30 s for the driver to connect; only that first connection is accepted.
  pollfd p{listenFd_, POLLIN, 0};
  if (poll(&p, 1, 30000) != 1) {
    fprintf(stderr, "the driver did not connect to the mixer port\n");
    return false;
  }
  connFd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  int one = 1;
  // With Nagle off, each small mixer message leaves at once, so the time taken just before a send
  // is the time it goes out.
  setsockopt(connFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Commands count only once start-up has finished: poll until answered.
  for (int attempt = 0; attempt < 150; ++attempt) {
    // The line index is taken before each poll, so only lines after it can answer. 150 attempts of
    // 200 ms give the driver about 30 s to finish starting.
    int from = standin_->LineCount();
    standin_->Send("IP 1 4096 4096 0");
    if (standin_->WaitLine("bit15 IR 001 4096", 200, from) >= 0) return true;
  }
  fprintf(stderr, "the driver does not answer polls\n");
  return false;
}

bool DriverBench::Floors(int revertives, int bareRoundTrips, int rounds,
                         std::vector<Floor>* floors) {
#ifdef ZV_BENCH_WINE
  if (access(BENCH_REVERTIVES_PATH, R_OK) != 0) {
    fprintf(stderr, "%s is missing: build the Windows benchmarks (scripts/bench-windows.sh)\n",
            BENCH_REVERTIVES_PATH);
    return false;
  }
  std::vector<std::string> line = ProgramLine(BENCH_REVERTIVES_PATH);
  line.insert(line.end(), {"--floor", std::to_string(revertives), std::to_string(rounds),
                           std::to_string(bareRoundTrips)});
  ChildProcess floor(line, Env(), dir_ + "/floor.err");
  // Generous: a wrapped round trip under Wine takes about a millisecond.
  int limitMs = 60000 + (revertives + bareRoundTrips) * rounds * 20;
  // For one round of 4096 revertives and 4096 round trips the limit is 60000 + 8192*20 = 223840
  // ms. The program must print every floor line and also exit with status 0.
  if (!floor.WaitCount("floor ", rounds, limitMs) || floor.WaitExit(limitMs) != 0) {
    fprintf(stderr, "bench_revertives.exe --floor failed:\n%s\n",
            RunCommand("tail -n 5 '" + dir_ + "/floor.err'").c_str());
    return false;
  }
  // Lines that do not parse as floor lines are skipped. Success needs at least `rounds` parsed
  // floors.
  for (const std::string& text : floor.Lines()) {
    Floor f = {0, 0};
    if (sscanf(text.c_str(), "floor revertive_us=%lf bare_us=%lf", &f.revertiveMicros,
               &f.bareMicros) == 2)
      floors->push_back(f);
  }
  return floors->size() >= static_cast<size_t>(rounds);
#else
  // The link is made on the first call and kept for later calls, so connecting is never inside a
  // timed round.
  if (!link_) {
    link_.reset(new ccsilink());
    // Not registered: the stand-in keeps sending its commands to the
    // driver, the device that registered last.
    if (!link_->Connect(nullptr, 1)) {
      link_.reset();
      fprintf(stderr, "no CSI link of this process to the stand-in\n");
      return false;
    }
  }
  for (int round = 0; round < rounds; ++round) {
    Floor f = {0, 0};
    BenchClock::time_point t0 = BenchClock::now();
    for (int i = 0; i < revertives; ++i)
      link_->SendIR(2, i % 4096 + 1, (i & 1) ? "1" : "0", 0, false, false);
    BenchClock::time_point t1 = BenchClock::now();
    HWND standin = link_->GetCsiWindow();
    for (int i = 0; i < bareRoundTrips; ++i) SendMessageA(standin, CSI_MSG_VALUE, 0, i);
    BenchClock::time_point t2 = BenchClock::now();
    // max(…, 1) keeps revertives=0 from dividing by zero. bareMicros stays 0 when no bare round
    // trips were sent.
    f.revertiveMicros = Millis(t0, t1) * 1000.0 / std::max(revertives, 1);
    if (bareRoundTrips > 0) f.bareMicros = Millis(t1, t2) * 1000.0 / bareRoundTrips;
    floors->push_back(f);
  }
  return true;
#endif
}

// Returns the number that follows "VmHWM:" or "VmRSS:", which /proc reports in kB. Returns 0 when
// there is no driver or the key is absent.
long DriverBench::DriverResidentKb(bool peak) const {
  if (!driver_) return 0;
  std::ifstream in("/proc/" + std::to_string(driver_->Pid()) + "/status");
  const std::string key = peak ? "VmHWM:" : "VmRSS:";
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, EINTR is retried, and a zero or failed send returns false.
bool DriverBench::SendBytes(const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(connFd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// The source is split into hi and lo bytes by 255. For example, 119 gives 0 and 119, while 300
// gives 1 and 45. Fields not set here stay 0.
std::vector<unsigned char> DriverBench::Stb(int cls, int super, int source, bool on) {
  std::vector<unsigned char> m(kahuna::STB_LENGTH, 0);
  m[0] = kahuna::STB_START;
  m[kahuna::STB_CLASS] = cls;
  m[kahuna::STB_SUPER] = super;
  m[kahuna::STB_SOURCE_HI] = source / 255;
  m[kahuna::STB_SOURCE_LO] = source % 255;
  m[kahuna::STB_FLAGS] = on ? kahuna::ON_AIR_BIT : 0;
  return m;
}

std::vector<unsigned char> DriverBench::Btb(int me, int cls, int super, int source, bool on) {
  std::vector<unsigned char> m(kahuna::BTB_LENGTH, 0);
  m[0] = kahuna::BTB_START;
  m[kahuna::BTB_TYPE] = kahuna::BTB_TYPE_VALUE;
  m[kahuna::BTB_ME] = me;
  m[kahuna::BTB_CLASS] = cls;
  m[kahuna::BTB_SUPER] = super;
  m[kahuna::BTB_SOURCE_HI] = source / 255;
  m[kahuna::BTB_SOURCE_LO] = source % 255;
  m[kahuna::BTB_FLAGS] = on ? kahuna::ON_AIR_BIT : 0;
  return m;
}

// Counts matching lines, not occurrences within a line. The call returns the index of the line
// that brings the count up to `count`, e.g. the 120th " IR 001 " line after `from`.
int DriverBench::WaitCount(const std::string& needle, int count, int from, int timeoutMs) {
  int seen = 0;
  // Each line is looked at once, so counting in the predicate is exact.
  return standin_->WaitLineIf(
      [&](const std::string& line) {
        if (line.find(needle) != std::string::npos) ++seen;
        return seen >= count;
      },
      timeoutMs, from);
}

// Reads utime and stime, in clock ticks, from /proc/<pid>/stat. For example, 150 + 50 ticks at 100
// ticks per second give 2.0 s. Returns 0 when there is no driver.
double DriverBench::DriverCpuSeconds() const {
  if (!driver_) return 0;
  std::ifstream in("/proc/" + std::to_string(driver_->Pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold
  // blanks: utime and stime are fields 14 and 15 of the line.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}
