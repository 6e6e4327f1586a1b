// Tally latency through the running driver: from the moment a programme
// bank change leaves the mixer (this process) to the moment its revertive
// reaches the CSI client stand-in. The driver drains its event queue on a
// 100 ms timer, so a change waits between 0 and 100 ms for the next tick:
// about 50 ms at the median and just under 100 ms at the 99th percentile is
// what the design gives; the rest is decoding and the bus.
//
// Usage: xvfb-run -a bench_driver_latency [changes]   (default 200)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "bench/driverbench.h"

int main(int argc, char** argv) {
  int changes = argc > 1 ? atoi(argv[1]) : 200;
  if (changes < 2) changes = 2;
  DriverBench bench;
  if (!bench.Start(false)) return 1;

  // First message: all 120 source slots are published once.
  int from = bench.Standin().LineCount();
  bench.SendBytes(DriverBench::Stb(1, 0, 4, false));
  if (bench.WaitCount(" IR 001 ", 120, from, 30000) < 0) {
    fprintf(stderr, "the first tally message was not published\n");
    return 1;
  }

  // Changes at random moments, so that they fall anywhere in the timer's
  // period instead of locking onto its phase.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(0, 100000);
  std::vector<double> latency;
  for (int i = 0; i < changes; ++i) {
    bool on = (i % 2) == 0;
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    from = bench.Standin().LineCount();
    BenchClock::time_point sent = BenchClock::now();
    if (!bench.SendBytes(DriverBench::Stb(1, 0, 4, on))) {
      fprintf(stderr, "the mixer connection broke\n");
      return 1;
    }
    int at = bench.WaitCount(on ? "IR 001 005 '1'" : "IR 001 005 '0'", 1, from, 10000);
    if (at < 0) {
      fprintf(stderr, "change %d was not published within 10 s\n", i);
      return 1;
    }
    latency.push_back(Millis(sent, bench.Standin().LineTime(at)));
  }
  double sum = 0;
  for (double v : latency) sum += v;
  printf("tally latency, mixer send to revertive at the CSI client, %d changes:\n", changes);
  printf("  min %.1f ms  p50 %.1f ms  p90 %.1f ms  p99 %.1f ms  max %.1f ms  mean %.1f ms\n",
         Percentile(latency, 0), Percentile(latency, 0.5), Percentile(latency, 0.9),
         Percentile(latency, 0.99), Percentile(latency, 1), sum / latency.size());
  printf("  (a 100 ms queue drain alone gives about 50 ms at p50 and 99 ms at p99)\n");
  return 0;
}
