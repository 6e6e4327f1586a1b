// Throughput of the running driver: a burst of BTB messages sent at once
// on the mixer connection, measured until the last revertive reaches the CSI
// client stand-in, with the CPU time the driver spent on it
// (/proc/<pid>/stat), beside the floor measured in the same run: revertives
// that this process sends itself to the same stand-in. Two bursts:
//   - every message toggles a source that M/E bank 1 puts on air, so every
//     message ends in a revertive (decoding, hex dump, slot table, bus);
//     goal: at least 0.8 times the rate of the bare revertives;
//   - every message toggles a source of M/E bank 2, which is not on air: no
//     slot changes, one marker message at the end (decoding and hex dump);
//     goal: at least 100000 messages/s and under 10 us of driver CPU each.
// Then a flood: 10 MB of such messages in one send, far more than the
// driver's event queue holds, ending in one change: the time until that
// change is published, and the driver's resident memory before and at its
// peak (it stops reading while it is behind, so memory stays bounded).
// Last, burst A on two fresh drivers, one with its TSL UMD 5.0 output over
// UDP on (a receiver in this process reads every datagram), one without,
// each right after the other, three rounds: goal, a median at least 0.9
// times the median without it.
//
// Usage: xvfb-run -a bench_driver_burst [messages]        (default 20000)
//        xvfb-run -a bench_wine_driver_burst [messages] [flood MB]
//                                     (the Windows programs under Wine)
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/driverbench.h"

namespace {

struct BurstResult {
  double rate;        // messages per second, first send to last revertive
  double cpuMicros;   // driver CPU per message
};

bool Burst(DriverBench& bench, int messages, int me, const char* title, bool revertiveEach,
           BurstResult* result) {
  std::vector<unsigned char> bytes;
  bytes.reserve(messages * 16 + 24);
  for (int i = 0; i < messages; ++i) {
    std::vector<unsigned char> m = DriverBench::Btb(me, 1, 0, 9, (i % 2) == 0);
    bytes.insert(bytes.end(), m.begin(), m.end());
  }
  // The end marker: source 60 on the programme bank, on.
  std::vector<unsigned char> marker = DriverBench::Stb(1, 0, 60, true);
  if (!revertiveEach) bytes.insert(bytes.end(), marker.begin(), marker.end());

  int from = bench.Standin().LineCount();
  double cpu0 = bench.DriverCpuSeconds();
  BenchClock::time_point t0 = BenchClock::now();
  if (!bench.SendBytes(bytes)) {
    fprintf(stderr, "the mixer connection broke\n");
    return false;
  }
  BenchClock::time_point sent = BenchClock::now();
  int last = revertiveEach ? bench.WaitCount("IR 001 010 ", messages, from, 600000)
                           : bench.WaitCount("IR 001 061 '1'", 1, from, 600000);
  if (last < 0) {
    fprintf(stderr, "%s: the last revertive did not arrive within 10 minutes\n", title);
    return false;
  }
  double ms = Millis(t0, bench.Standin().LineTime(last));
  double cpu = bench.DriverCpuSeconds() - cpu0;
  result->rate = messages / (ms / 1000.0);
  result->cpuMicros = cpu * 1e6 / messages;
  printf("%s\n", title);
  printf("  %d BTB messages (%zu bytes) written in %.1f ms\n", messages, bytes.size(),
         Millis(t0, sent));
  printf("  last revertive after %.1f ms: %.0f messages/s\n", ms, result->rate);
  printf("  driver CPU time: %.3f s (%.1f us per message)\n", cpu, result->cpuMicros);
  return true;
}

// 10 MB (or `megabytes`) of BTB messages of an M/E bank off air in one send,
// then source 60 of the programme bank off: the time until that revertive.
bool Flood(DriverBench& bench, int megabytes) {
  std::vector<unsigned char> bytes;
  const size_t size = static_cast<size_t>(megabytes) << 20;
  bytes.reserve(size + 24);
  for (int i = 0; bytes.size() < size; ++i) {
    std::vector<unsigned char> m = DriverBench::Btb(1, 1, 0, i % 120, (i % 2) == 0);
    bytes.insert(bytes.end(), m.begin(), m.end());
  }
  std::vector<unsigned char> marker = DriverBench::Stb(1, 0, 60, false);
  bytes.insert(bytes.end(), marker.begin(), marker.end());

  long before = bench.DriverResidentKb(false);
  int from = bench.Standin().LineCount();
  double cpu0 = bench.DriverCpuSeconds();
  BenchClock::time_point t0 = BenchClock::now();
  if (!bench.SendBytes(bytes)) {
    fprintf(stderr, "flood: the mixer connection broke\n");
    return false;
  }
  BenchClock::time_point sent = BenchClock::now();
  int last = bench.WaitCount("IR 001 061 '0'", 1, from, 1800000);
  if (last < 0) {
    fprintf(stderr, "flood: the final state was not published within 30 minutes\n");
    return false;
  }
  double ms = Millis(t0, bench.Standin().LineTime(last));
  double cpu = bench.DriverCpuSeconds() - cpu0;
  printf("flood C: %zu bytes (%zu BTB messages and one change) in one send\n", bytes.size(),
         bytes.size() / 16);
  printf("  the send returned after %.1f ms (the driver read as it went)\n", Millis(t0, sent));
  printf("  final state published after %.1f ms: %.1f MB/s, %.0f messages/s\n", ms,
         bytes.size() / 1048576.0 / (ms / 1000.0), bytes.size() / 16 / (ms / 1000.0));
  printf("  driver CPU time: %.3f s (%.1f us per message)\n", cpu, cpu * 1e6 / (bytes.size() / 16));
  printf("  driver resident memory: %ld kB before, peak %ld kB\n", before,
         bench.DriverResidentKb(true));
  return true;
}

// A TSL receiver on the loopback interface that reads and counts every
// datagram on a thread of its own until it is destroyed.
class TslSink {
 public:
  TslSink() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    reader_ = std::thread([this] {
      char b[4096];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) == 1 && recv(fd_, b, sizeof b, 0) > 0) ++count_;
      }
    });
  }
  ~TslSink() {
    stop_ = true;
    reader_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  long Count() const { return count_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> count_{0};
  std::thread reader_;
};

// Output 0 of M/E bank 1 on the programme, published.
bool FirstTally(DriverBench& bench) {
  int from = bench.Standin().LineCount();
  bench.SendBytes(DriverBench::Stb(5, 0, 0, true));
  if (bench.WaitCount(" IR 001 ", 120, from, 30000) >= 0) return true;
  fprintf(stderr, "the first tally message was not published\n");
  return false;
}

// Burst A on two fresh drivers, the TSL output on for one and off for the
// other.
bool TslComparison(int messages, double* ratio) {
  TslSink sink;
  DriverBench plain;
  DriverBench tsl;
  tsl.SetDeviceKey("TslProtocol", "5.0");
  tsl.SetDeviceKey("TslAddress", "127.0.0.1");
  tsl.SetDeviceKey("TslPort", std::to_string(sink.Port()));
  if (!plain.Start(true) || !tsl.Start(true) || !FirstTally(plain) || !FirstTally(tsl))
    return false;
  // Rounds of both, one right after the other, so that both see the same
  // load; the medians are compared.
  std::vector<double> on, off, onCpu, offCpu;
  const long before = sink.Count();
  for (int round = 1; round <= 3; ++round) {
    BurstResult withTsl, without;
    char title[96];
    snprintf(title, sizeof title, "burst A, round %d, with the TSL 5.0 output over UDP on", round);
    if (!Burst(tsl, messages, 0, title, true, &withTsl)) return false;
    snprintf(title, sizeof title, "burst A, round %d, with the TSL output off", round);
    if (!Burst(plain, messages, 0, title, true, &without)) return false;
    on.push_back(withTsl.rate);
    off.push_back(without.rate);
    onCpu.push_back(withTsl.cpuMicros);
    offCpu.push_back(without.cpuMicros);
  }
  const long received = sink.Count() - before;
  *ratio = Percentile(on, 0.5) / Percentile(off, 0.5);
  printf("TSL 5.0 over UDP: median %.0f messages/s on, %.0f off: %.2f x (rounds: %.2f, %.2f, "
         "%.2f); the receiver read %ld datagrams (%d changes, and the whole state every 2 s)\n",
         Percentile(on, 0.5), Percentile(off, 0.5), *ratio, on[0] / off[0], on[1] / off[1],
         on[2] / off[2], received, 3 * messages);
  printf("  driver CPU per message, median: %.1f us on, %.1f us off\n", Percentile(onCpu, 0.5),
         Percentile(offCpu, 0.5));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int messages = argc > 1 ? atoi(argv[1]) : 20000;
  int floodMegabytes = argc > 2 ? atoi(argv[2]) : 10;
  if (floodMegabytes < 1) floodMegabytes = 1;
  if (messages < 2) messages = 2;
  messages &= ~1;  // an even count ends with the source off again
  DriverBench bench;
  if (!bench.Start(true)) return 1;
  printf("driver pid %d\n", static_cast<int>(bench.DriverPid()));
  fflush(stdout);

  // Output 0 of M/E bank 1 on the programme (slot 141); the first message
  // publishes all 120 source slots.
  int from = bench.Standin().LineCount();
  bench.SendBytes(DriverBench::Stb(5, 0, 0, true));
  if (bench.WaitCount(" IR 001 ", 120, from, 30000) < 0) {
    fprintf(stderr, "the first tally message was not published\n");
    return 1;
  }

  // The floor, in rounds right before and right after the burst that
  // depends on it.
  std::vector<double> floor;
  auto measureFloor = [&] {
    std::vector<DriverBench::Floor> f;
    if (!bench.Floors(4096, 0, 3, &f)) return false;
    for (const DriverBench::Floor& one : f) floor.push_back(one.revertiveMicros);
    return true;
  };
  if (!measureFloor()) return 1;
  BurstResult a, b;
  if (!Burst(bench, messages, 0, "burst A: every BTB message changes slot 10 (one revertive each)",
             true, &a))
    return 1;
  if (!measureFloor()) return 1;
  double bare = Percentile(floor, 0.5);
  printf("bare revertives from this process to the same stand-in, 6 rounds of 4096 around burst "
         "A: median %.1f us each (%.0f/s), fastest %.1f us, slowest %.1f us\n",
         bare, 1e6 / bare, Percentile(floor, 0), Percentile(floor, 1));
  if (!Burst(bench, messages, 1,
             "burst B: BTB messages of an M/E bank off air (no slot changes), then one marker",
             false, &b))
    return 1;

  if (!Flood(bench, floodMegabytes)) return 1;
  double tslRatio = 0;
  if (!TslComparison(messages, &tslRatio)) return 1;

  double ratio = a.rate * bare / 1e6;
  printf("goals:\n");
  printf("  burst A %.2f x the bare revertive rate (goal at least 0.80): %s\n", ratio,
         ratio >= 0.8 ? "met" : "NOT MET");
  printf("  burst B %.0f messages/s (goal at least 100000): %s\n", b.rate,
         b.rate >= 100000 ? "met" : "NOT MET");
  printf("  burst B %.1f us of driver CPU per message (goal under 10): %s\n", b.cpuMicros,
         b.cpuMicros < 10 ? "met" : "NOT MET");
  printf("  burst A with TSL 5.0 over UDP on %.2f x its rate with it off (goal at least 0.90): "
         "%s\n",
         tslRatio, tslRatio >= 0.9 ? "met" : "NOT MET");
  return 0;
}
