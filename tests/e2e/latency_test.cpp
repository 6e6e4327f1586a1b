// How soon a tally change reaches the CSI client. By default the driver
// drains its event queue as soon as the mixer's bytes arrive; with
// QueueDrain=timer in its device settings it waits for the 100 ms tick, as
// it always used to. A setting it does not understand is reported in the
// message list and the default is used.
//
// Three drivers on one mixer and one CSI client stand-in: device 1 with the
// default, device 2 with QueueDrain=timer, device 3 with a word the driver
// does not know (and its log on, to see the report). Every change reaches
// the three at once, so they are compared under the same load on the
// machine. Speed itself is the benchmarks' business (bench/driver_latency):
// this test compares medians with a wide margin, never a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
const int CHANGES = 21;

class LatencyE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST_F(LatencyE2e, ImmediateDrainBeatsTheTickAndAnUnknownWordKeepsTheDefault) {
  DriverRig rig("latency");
  ASSERT_TRUE(rig.StartMixer());
  std::string port = std::to_string(rig.MixerPort());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", port}});
  rig.WriteDeviceIni(2, {{"IP_Address", "127.0.0.1"}, {"IP_Port", port}, {"QueueDrain", "timer"}});
  rig.WriteDeviceIni(3, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", port},
                         {"QueueDrain", "sometimes"},
                         {"DebugMode", "1"},
                         {"LoggingMode", "1"}});
  ASSERT_TRUE(rig.StartStandin());
  for (int device = 1; device <= 3; ++device)
    ASSERT_TRUE(rig.StartReadyDriver(device)) << "driver " << device << " did not show";
  ASSERT_TRUE(rig.Mixer().WaitCount("client connected", 3, WAIT_MS));

  // The unknown word is reported, once, where the log sees it.
  EXPECT_TRUE(WaitFor(
      [&] {
        return rig.LogText(3).find("QueueDrain=sometimes is not immediate or timer: immediate "
                                   "used") != std::string::npos;
      },
      WAIT_MS))
      << rig.LogText(3);

  // The first tally message publishes all 120 source slots of each driver.
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 off");
  for (const char* device : {" IR 001 ", " IR 002 ", " IR 003 "})
    ASSERT_TRUE(rig.Standin().WaitCount(device, 120, WAIT_MS, from)) << device;

  // Each change goes out as soon as the slowest driver has published the
  // previous one. For the timer driver that is just after its tick, so each
  // change waits about a whole period for the next one.
  std::vector<double> latency[3];
  for (int i = 0; i < CHANGES; ++i) {
    const char* value = i % 2 == 0 ? "'1'" : "'0'";
    from = rig.Standin().LineCount();
    auto sent = std::chrono::steady_clock::now();
    rig.MixerScript(std::string("stb class=1 source=4 ") + (i % 2 == 0 ? "on" : "off"));
    for (int d = 0; d < 3; ++d) {
      std::string needle = "IR 00" + std::to_string(d + 1) + " 005 " + value;
      int at = rig.Standin().WaitLine(needle, WAIT_MS, from);
      ASSERT_GE(at, 0) << needle << " did not arrive";
      latency[d].push_back(
          std::chrono::duration<double, std::milli>(rig.Standin().LineTime(at) - sent).count());
    }
  }

  double immediate = Median(latency[0]), timer = Median(latency[1]),
         unknown = Median(latency[2]);
  RecordProperty("median_ms_default", std::to_string(immediate));
  RecordProperty("median_ms_timer", std::to_string(timer));
  RecordProperty("median_ms_unknown_word", std::to_string(unknown));
  // The tick: a change that arrives just after it waits for the next one.
  EXPECT_GT(timer, 25.0) << "the timer driver did not wait for its tick";
  // The default drains at once: far sooner than the tick, under the same load.
  EXPECT_LT(immediate * 2, timer) << "default " << immediate << " ms, timer " << timer << " ms";
  EXPECT_LT(unknown * 2, timer) << "unknown word " << unknown << " ms, timer " << timer << " ms";
}

}  // namespace
