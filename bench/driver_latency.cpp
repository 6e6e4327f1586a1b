// Tally latency through the running driver: from the moment a programme
// bank change leaves the mixer (this process) to the moment its revertive
// reaches the CSI client stand-in. Measured twice, each time with a fresh
// driver: with the default drain (the event queue is drained as soon as the
// bytes arrive; goals: p99 under 5 ms, and well under 20 ms in any case)
// and with QueueDrain=timer (the 100 ms tick alone: a change waits between 0
// and 100 ms for the next tick, about 50 ms at the median and just under
// 100 ms at the 99th percentile).
//
// Usage: xvfb-run -a bench_driver_latency [changes]        (default 200)
//        xvfb-run -a bench_wine_driver_latency [changes]   (the Windows programs under Wine)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "bench/driverbench.h"

namespace {

struct Figures {
  double p50, p99;
};

bool Measure(const char* title, const std::string& queueDrain, int changes, Figures* figures) {
  DriverBench bench;
  if (!bench.Start(false, queueDrain)) return false;

  // First message: all 120 source slots are published once.
  int from = bench.Standin().LineCount();
  bench.SendBytes(DriverBench::Stb(1, 0, 4, false));
  if (bench.WaitCount(" IR 001 ", 120, from, 30000) < 0) {
    fprintf(stderr, "the first tally message was not published\n");
    return false;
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
      return false;
    }
    int at = bench.WaitCount(on ? "IR 001 005 '1'" : "IR 001 005 '0'", 1, from, 10000);
    if (at < 0) {
      fprintf(stderr, "change %d was not published within 10 s\n", i);
      return false;
    }
    latency.push_back(Millis(sent, bench.Standin().LineTime(at)));
  }
  double sum = 0;
  for (double v : latency) sum += v;
  figures->p50 = Percentile(latency, 0.5);
  figures->p99 = Percentile(latency, 0.99);
  printf("tally latency, %s, mixer send to revertive at the CSI client, %d changes:\n", title,
         changes);
  printf("  min %.1f ms  p50 %.1f ms  p90 %.1f ms  p99 %.1f ms  max %.1f ms  mean %.1f ms\n",
         Percentile(latency, 0), figures->p50, Percentile(latency, 0.9), figures->p99,
         Percentile(latency, 1), sum / latency.size());
  fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int changes = argc > 1 ? atoi(argv[1]) : 200;
  if (changes < 2) changes = 2;
  Figures immediate, timer;
  if (!Measure("default drain (at once)", "", changes, &immediate)) return 1;
  if (!Measure("QueueDrain=timer (100 ms tick)", "timer", changes, &timer)) return 1;
  printf("goals:\n");
  printf("  default drain p99 %.1f ms (goal under 5): %s\n", immediate.p99,
         immediate.p99 < 5 ? "met" : "NOT MET");
  printf("  default drain p99 %.1f ms (goal under 20): %s\n", immediate.p99,
         immediate.p99 < 20 ? "met" : "NOT MET");
  printf("  QueueDrain=timer p50 %.1f ms, p99 %.1f ms (about 50 and 100 expected)\n", timer.p50,
         timer.p99);
  return 0;
}
