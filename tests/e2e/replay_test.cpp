// A wrong tally taken home: the driver captures a live mixer run
// (CaptureMode=1), and a fresh driver that the mixer simulator plays the
// capture to (--play) publishes the same changes in the same order and ends
// with the same source slots as the driver on site.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

#ifndef MIXER_SIM_PATH
#error "MIXER_SIM_PATH must name the mixer simulator"
#endif

namespace {

const int WAIT_MS = 30000;
// Changes published on site beyond the first 120 (every slot once), before
// the mixer goes.
const size_t LIVE_CHANGES = 200;

class ReplayE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

// The simulator with `args` on a port the system picks, 127.0.0.1 only (the
// rig's own mixer always reads a script). Returns the port, or -1.
int StartSim(DriverRig& rig, std::unique_ptr<ChildProcess>* sim, const std::string& tag,
             const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MIXER_SIM_PATH, "--local", "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  sim->reset(new ChildProcess(argv, rig.Env(), rig.Dir() + "/" + tag + ".err"));
  const int at = (*sim)->WaitLine("listening on port", WAIT_MS);
  if (at < 0) return -1;
  return atoi((*sim)->Lines()[at].c_str() + strlen("listening on port "));
}

std::map<std::string, std::string> DeviceKeys(int port) {
  // M/E bank processing makes the order of the messages matter, not only
  // the last one of each source. Diagnostics and logging give the log, which
  // says when the mixer connection is gone (every byte read is handled by
  // then), and put the capture file in the log folder.
  return {{"IP_Address", "127.0.0.1"},
          {"IP_Port", std::to_string(port)},
          {"EnableMEbanks", "1"},
          {"DebugMode", "1"},
          {"LoggingMode", "1"}};
}

// Ends the simulator and waits until the driver has said for the `count`th
// time that the connection is gone: every byte it read is handled by then.
bool EndMixer(DriverRig& rig, ChildProcess& sim, size_t count) {
  sim.Kill();
  return WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Disconnected ***") >= count; },
                 WAIT_MS);
}

std::map<int, std::string> PollSources(DriverRig& rig) {
  const int from = rig.Command("IP 1 1 120 5");
  return LastValues(rig.Answers(from), "2187 param=5 ");
}

TEST_F(ReplayE2e, ACapturedDemoRunPlayedToAFreshDriverEndsInTheSameSlots) {
  DriverRig rig("replay");

  // On site: the random demo reaches every source slot through the
  // programme bank and both M/E banks, and turns M/E outputs on and off.
  std::unique_ptr<ChildProcess> live;
  const int livePort = StartSim(rig, &live, "live",
                                {"--demo", "--random", "--sources", "120", "--interval", "5",
                                 "--seed", "7"});
  ASSERT_GT(livePort, 0);
  std::map<std::string, std::string> keys = DeviceKeys(livePort);
  keys["CaptureMode"] = "1";
  rig.WriteDeviceIni(1, keys);
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1)) << "the driver's window did not show";
  ASSERT_GE(live->WaitLine("client connected", WAIT_MS), 0) << "the driver did not connect";
  ASSERT_TRUE(rig.Standin().WaitCount("2187 param=0 IR 001 ", 120 + LIVE_CHANGES, WAIT_MS))
      << "the demo did not change the slots";
  ASSERT_TRUE(EndMixer(rig, *live, 1)) << rig.LogText(1);
  const std::map<int, std::string> siteFinal = PollSources(rig);
  ASSERT_EQ(siteFinal.size(), 120u);
  const std::vector<std::string> sitePublished = rig.StandinLines("2187 param=0 IR 001 ");
  ASSERT_EQ(Mismatches(siteFinal, LastValues(sitePublished, "2187 param=0 ")), "");
  // Closing writes the capture out.
  rig.Command("close");
  ASSERT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  const std::string capture = ReadWholeFile(rig.LogFolder(1) + "/zelvanor_capture.dat");
  // The driver read the stream from its start: the file begins with a message.
  ASSERT_FALSE(capture.empty());
  EXPECT_GE(static_cast<unsigned char>(capture[0]), 0xF1);
  EXPECT_LE(static_cast<unsigned char>(capture[0]), 0xF3);

  // At home: the capture beside, a fresh slot file, a driver without
  // capture (the one on site would be overwritten) on the simulator playing
  // the file as fast as the driver takes it.
  const std::string home = rig.Dir() + "/site-capture.dat";
  {
    std::ofstream out(home, std::ios::binary);
    out << capture;
  }
  ASSERT_EQ(std::remove(rig.DriveC("windows/dev_001.dat").c_str()), 0);
  std::unique_ptr<ChildProcess> player;
  const int playPort = StartSim(rig, &player, "play", {"--play", home, "--rate", "0"});
  ASSERT_GT(playPort, 0);
  rig.WriteDeviceIni(1, DeviceKeys(playPort));
  const int from = rig.Standin().LineCount();
  const int second = rig.StartDriver({"1"});
  ASSERT_FALSE(rig.WaitMainWindow(second, 1).empty()) << "the second driver's window did not show";
  ASSERT_GE(player->WaitLine("client served", WAIT_MS), 0) << "the file was not played";
  // Settled: as many changes as on site, then the connection gone.
  EXPECT_TRUE(rig.Standin().WaitCount("2187 param=0 IR 001 ", sitePublished.size(), WAIT_MS, from))
      << "fewer changes published than on site";
  ASSERT_TRUE(EndMixer(rig, *player, 2)) << rig.LogText(1);

  EXPECT_EQ(Mismatches(siteFinal, PollSources(rig)), "") << "the slots differ from the site's";
  EXPECT_EQ(rig.StandinLines("2187 param=0 IR 001 ", from), sitePublished)
      << "the changes differ from those published on site";
  rig.Command("close");
  EXPECT_EQ(rig.Driver(second).WaitExit(WAIT_MS), 0);
}

}  // namespace
