// A poll of all 4096 slots through the running driver: from the poll leaving
// the CSI client stand-in to the last revertive (bit 15) arriving there,
// beside two floors measured in the same run, in the same rounds: 4096
// revertives that this process sends itself to the same stand-in (goal: the
// poll within 1.1 times of them), and 4096 bare bus round trips to it. Each
// revertive is a wrapped message that the stand-in answers with a wrapped
// reply: two bus messages.
//
// Usage: xvfb-run -a bench_driver_poll [rounds]        (default 9)
//        xvfb-run -a bench_wine_driver_poll [rounds]   (the Windows programs under Wine)
#include <cstdio>
#include <cstdlib>

#include "bench/driverbench.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 9;
  if (rounds < 1) rounds = 1;
  DriverBench bench;
  if (!bench.Start(false)) return 1;

  std::vector<double> polls, revertives, bare;
  for (int round = 0; round < rounds; ++round) {
    // The floors go first every other round, so that neither side always
    // meets the machine in the same state.
    auto floors = [&] {
      std::vector<DriverBench::Floor> f;
      if (!bench.Floors(4096, 4096, 1, &f)) return false;
      revertives.push_back(f[0].revertiveMicros * 4096 / 1000.0);
      bare.push_back(f[0].bareMicros * 4096 / 1000.0);
      return true;
    };
    if (round % 2 == 1 && !floors()) return 1;
    int from = bench.Standin().LineCount();
    BenchClock::time_point t0 = BenchClock::now();
    bench.Command("IP 1 1 4096 5");
    int last = bench.WaitCount("bit15 IR 001 4096", 1, from, 120000);
    if (last < 0) {
      fprintf(stderr, "the poll was not answered within 2 minutes\n");
      return 1;
    }
    polls.push_back(Millis(t0, bench.Standin().LineTime(last)));
    int answers = 0;
    std::vector<std::string> lines = bench.Standin().Lines();
    for (int i = from; i <= last; ++i)
      if (lines[i].compare(0, 13, "2187 param=5 ") == 0) ++answers;
    if (round % 2 == 0 && !floors()) return 1;
    printf("round %d: poll of 4096 slots %.1f ms (%d revertives), 4096 bare revertives %.1f ms, "
           "4096 bare round trips %.1f ms\n",
           round + 1, polls.back(), answers, revertives.back(), bare.back());
  }
  double p = Percentile(polls, 0.5), r = Percentile(revertives, 0.5), b = Percentile(bare, 0.5);
  printf("median: poll of 4096 slots answered in %.1f ms (%.1f us per slot); "
         "4096 bare revertives %.1f ms (%.1f us each); "
         "4096 bare round trips %.1f ms (%.1f us each)\n",
         p, p * 1000 / 4096, r, r * 1000 / 4096, b, b * 1000 / 4096);
  // On a shared machine the fastest round of each is the one least
  // disturbed by others.
  double pBest = Percentile(polls, 0), rBest = Percentile(revertives, 0);
  printf("fastest round: poll %.1f ms, bare revertives %.1f ms\n", pBest, rBest);
  printf("goal: poll / bare revertives %.2f at the median, %.2f fastest against fastest "
         "(goal at most 1.10); poll / bare round trips %.2f\n",
         r > 0 ? p / r : 0.0, rBest > 0 ? pBest / rBest : 0.0, b > 0 ? p / b : 0.0);
  return 0;
}
