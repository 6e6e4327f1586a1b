// What the running driver's window costs: the driver's CPU time per tally
// change while a change arrives every 20 ms, with its window showing and with
// it minimized, and with diagnostics off and on (each message adds its hex
// dump to the message list in any case; DebugMode=1 adds a line for every
// slot change too, where painting the list matters most). Each change is an STB message that flips one random source
// on or off air, so each ends in exactly one revertive at the CSI client
// stand-in; the driver's CPU is read once all of them arrived. Beside each
// case, the driver's CPU at rest in the same window state, to show what the
// changes add to it.
//
// Under Xvfb there is no window manager to iconify the window: when
// `xdotool windowminimize` leaves it mapped, it is unmapped
// (`xdotool windowunmap`), which is what iconifying does to it on X, and
// which GTK, with no window manager, takes for the window being iconified;
// the method used is printed.
//
// Usage: xvfb-run -a -s "-screen 0 1280x1024x24" bench_driver_display [changes]
//        (default 500 per case)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "bench/driverbench.h"

namespace {

const int kPeriodMs = 20;
const int kRestMs = 2000;
const int kSources = 120;

struct Case {
  std::string name;
  int changes = 0;
  double cpuMsPerChange = 0;
  double corePercent = 0;  // driver CPU over the wall time of the changes
  double restPercent = 0;  // driver CPU at rest in the same window state
};

// The driver's main window (its title starts with "zelvanor : "), or "" when
// none shows within timeoutMs.
std::string WaitDriverWindow(pid_t pid, int timeoutMs) {
  std::string cmd = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                    " --name '^zelvanor : ' 2>/dev/null | head -n1";
  std::string id;
  // Asked again and again: xdotool gives up when another window vanishes
  // while it looks through them.
  WaitFor(
      [&] {
        id = RunCommand(cmd);
        if (!id.empty()) return true;
        usleep(50000);
        return false;
      },
      timeoutMs);
  return id;
}

// "IsViewable", "IsUnMapped" or "IsUnviewable" (xwininfo), "" when unknown.
std::string MapState(const std::string& windowId) {
  std::string out = RunCommand("xwininfo -id " + windowId + " 2>/dev/null");
  const std::string label = "Map State: ";
  size_t at = out.find(label);
  if (at == std::string::npos) return "";
  size_t end = out.find('\n', at);
  return out.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size());
}

bool WaitNotViewable(const std::string& windowId, int timeoutMs) {
  return WaitFor(
      [&] {
        if (MapState(windowId) != "IsViewable") return true;
        usleep(20000);
        return false;
      },
      timeoutMs);
}

// Minimizes the window; returns the method that took it off the screen, or
// "" when none did. No --sync: with no window manager it would wait forever.
std::string Minimize(const std::string& windowId) {
  RunCommand("xdotool windowminimize " + windowId + " 2>/dev/null");
  if (WaitNotViewable(windowId, 2000)) return "xdotool windowminimize";
  RunCommand("xdotool windowunmap " + windowId + " 2>/dev/null");
  if (WaitNotViewable(windowId, 2000)) return "xdotool windowunmap";
  return "";
}

// The driver's CPU over kRestMs with nothing arriving, in % of one core.
double RestPercent(DriverBench& bench) {
  double cpu0 = bench.DriverCpuSeconds();
  BenchClock::time_point t0 = BenchClock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kRestMs));
  double cpu = bench.DriverCpuSeconds() - cpu0;
  return cpu * 100000.0 / Millis(t0, BenchClock::now());
}

// `changes` changes, one every kPeriodMs; the flip of each source is kept in
// `onAir` so that every message changes its slot.
bool Changes(DriverBench& bench, int changes, std::mt19937& random, std::vector<bool>& onAir,
             Case* result) {
  std::uniform_int_distribution<int> pick(0, kSources - 1);
  int from = bench.Standin().LineCount();
  double cpu0 = bench.DriverCpuSeconds();
  BenchClock::time_point t0 = BenchClock::now();
  for (int i = 0; i < changes; ++i) {
    // On a schedule rather than a pause after each send, so that a late
    // send does not stretch the period of all the ones after it.
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(i * kPeriodMs));
    int source = pick(random);
    onAir[source] = !onAir[source];
    if (!bench.SendBytes(DriverBench::Stb(1, 0, source, onAir[source]))) {
      fprintf(stderr, "%s: the mixer connection broke\n", result->name.c_str());
      return false;
    }
  }
  int last = bench.WaitCount(" IR 001 ", changes, from, 30000 + changes * kPeriodMs);
  if (last < 0) {
    fprintf(stderr, "%s: not all %d changes were published in time\n", result->name.c_str(),
            changes);
    return false;
  }
  double cpu = bench.DriverCpuSeconds() - cpu0;
  result->changes = changes;
  result->cpuMsPerChange = cpu * 1000.0 / changes;
  result->corePercent = cpu * 100000.0 / Millis(t0, bench.Standin().LineTime(last));
  return true;
}

// One driver, with diagnostics as given: the changes with its window
// showing, then again with it minimized.
bool Run(bool diagnostics, int changes, std::vector<Case>* cases) {
  const char* diag = diagnostics ? "diagnostics on" : "diagnostics off";
  DriverBench bench;
  bench.SetDeviceKey("DebugMode", diagnostics ? "1" : "0");
  if (!bench.Start(false)) return false;
  std::string window = WaitDriverWindow(bench.DriverPid(), 30000);
  if (window.empty()) {
    fprintf(stderr, "%s: the driver's window did not show\n", diag);
    return false;
  }

  // All sources off: the first message publishes all the source slots.
  int from = bench.Standin().LineCount();
  bench.SendBytes(DriverBench::Stb(1, 0, 0, false));
  if (bench.WaitCount(" IR 001 ", kSources, from, 30000) < 0) {
    fprintf(stderr, "%s: the first tally message was not published\n", diag);
    return false;
  }
  std::vector<bool> onAir(kSources, false);
  std::mt19937 random(diagnostics ? 23 : 11);

  Case showing;
  showing.name = std::string("showing, ") + diag;
  showing.restPercent = RestPercent(bench);
  if (!Changes(bench, changes, random, onAir, &showing)) return false;
  cases->push_back(showing);

  std::string method = Minimize(window);
  if (method.empty()) {
    fprintf(stderr, "%s: the driver's window stays viewable (map state %s)\n", diag,
            MapState(window).c_str());
    return false;
  }
  Case minimized;
  minimized.name = std::string("minimized, ") + diag;
  minimized.restPercent = RestPercent(bench);
  if (!Changes(bench, changes, random, onAir, &minimized)) return false;
  cases->push_back(minimized);
  printf("%s: window %s minimized with %s; map state after the changes: %s\n", diag,
         window.c_str(), method.c_str(), MapState(window).c_str());
  fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int changes = argc > 1 ? atoi(argv[1]) : 500;
  if (changes < 1) changes = 1;
  printf("driver CPU per tally change, one change every %d ms, %d changes per case\n", kPeriodMs,
         changes);
  fflush(stdout);
  std::vector<Case> cases;
  if (!Run(false, changes, &cases) || !Run(true, changes, &cases)) return 1;

  // "Beyond rest": what is left of each change's CPU once the driver's CPU
  // at rest over one period is taken off, the part that the change costs.
  printf("%-28s %8s %14s %12s %10s %16s\n", "case", "changes", "CPU ms/change", "% of a core",
         "% at rest", "beyond rest ms");
  for (const Case& c : cases)
    printf("%-28s %8d %14.3f %12.1f %10.1f %16.3f\n", c.name.c_str(), c.changes,
           c.cpuMsPerChange, c.corePercent, c.restPercent,
           c.cpuMsPerChange - c.restPercent * kPeriodMs / 100.0);
  printf("goal: at most 0.3 ms per change with the window showing\n");
  for (const Case& c : cases)
    if (c.name.compare(0, 7, "showing") == 0)
      printf("  %s: %.3f ms per change: %s\n", c.name.c_str(), c.cpuMsPerChange,
             c.cpuMsPerChange <= 0.3 ? "met" : "NOT MET");
  return 0;
}
