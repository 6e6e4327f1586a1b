// A poll of all 4096 slots through the running driver: from the poll leaving
// the CSI client stand-in to the last revertive (bit 15) arriving there,
// beside 4096 bare bus round trips from this process to the same stand-in in
// the same run. Each revertive is a wrapped message that the stand-in
// answers with a wrapped reply: two bus messages.
//
// Usage: xvfb-run -a bench_driver_poll [rounds]   (default 5)
#include <cstdio>
#include <cstdlib>

#include "bench/driverbench.h"
#include "bncs/ccsilink.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  DriverBench bench;
  if (!bench.Start(false)) return 1;
  HWND standin = static_cast<HWND>(bench.StandinWindow());

  std::vector<double> polls, bare;
  for (int round = 0; round < rounds; ++round) {
    int from = bench.Standin().LineCount();
    BenchClock::time_point t0 = BenchClock::now();
    bench.Command("IP 1 1 4096 5");
    int last = bench.WaitCount("bit15 IR 001 4096", 1, from, 120000);
    if (last < 0) {
      fprintf(stderr, "the poll was not answered within 2 minutes\n");
      return 1;
    }
    int answers = 0;
    std::vector<std::string> lines = bench.Standin().Lines();
    for (int i = from; i <= last; ++i)
      if (lines[i].compare(0, 13, "2187 param=5 ") == 0) ++answers;
    polls.push_back(Millis(t0, bench.Standin().LineTime(last)));

    BenchClock::time_point t1 = BenchClock::now();
    for (int i = 0; i < 4096; ++i) SendMessageA(standin, CSI_MSG_VALUE, 0, i);
    bare.push_back(Millis(t1, BenchClock::now()));
    printf("round %d: poll of 4096 slots %.1f ms (%d revertives), 4096 bare round trips %.1f ms\n",
           round + 1, polls.back(), answers, bare.back());
  }
  double p = Percentile(polls, 0.5), b = Percentile(bare, 0.5);
  printf("median: poll of 4096 slots answered in %.1f ms (%.1f us per slot); "
         "4096 bare bus round trips %.1f ms (%.1f us each); ratio %.2f\n",
         p, p * 1000 / 4096, b, b * 1000 / 4096, b > 0 ? p / b : 0.0);
  return 0;
}
