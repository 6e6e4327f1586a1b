// The driver's TSL UMD 5.0 output over UDP as a receiver that nobody here
// wrote sees it: the npm package tsl-umd-v5 (installed by the test command,
// scripts/npm-peer.sh), fed by the real driver while the mixer simulator cuts
// on the programme bank and through an M/E bank. Its last message for each
// display must be the on-air state the driver published to the CSI client.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
const int OFFSET = 20;

int FreeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// "tsl screen=0 index=30 rh=1 text=1 lh=0 brightness=3 label=CAM 10"
struct Display {
  int index = -1;
  std::string state;  // everything after the index
};

bool ParseLine(const std::string& line, Display* d) {
  const std::string key = " index=";
  size_t at = line.find(key);
  if (line.rfind("tsl ", 0) != 0 || at == std::string::npos) return false;
  d->index = atoi(line.c_str() + at + key.size());
  size_t space = line.find(' ', at + 1);
  d->state = space == std::string::npos ? "" : line.substr(space + 1);
  return true;
}

std::string Expected(bool onAir, const std::string& label) {
  return std::string(onAir ? "rh=1 text=1" : "rh=0 text=0") + " lh=0 brightness=3 label=" + label;
}

class TslE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

TEST_F(TslE2e, AnIndependentReceiverShowsTheOnAirStateAfterCutsThroughAnMeBank) {
  DriverRig rig("tsl");
  const int port = FreeUdpPort();
  ChildProcess receiver({"/usr/bin/env", "node", TSL_RECEIVER_JS, std::to_string(port)},
                        {{"NODE_PATH", ZV_NPM_CACHE "/node_modules"}},
                        rig.Dir() + "/tslreceiver.err");
  ASSERT_GE(receiver.WaitLine("listening", WAIT_MS), 0)
      << "the receiver did not start: " << ReadWholeFile(rig.Dir() + "/tslreceiver.err");

  ASSERT_TRUE(rig.StartMixer());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(rig.MixerPort())},
                         {"EnableMEbanks", "1"},
                         {"TslProtocol", "5.0"},
                         {"TslAddress", "127.0.0.1"},
                         {"TslPort", std::to_string(port)},
                         {"TslIndexOffset", std::to_string(OFFSET)},
                         {"TslLabel010", "CAM 10"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);

  int from = rig.Standin().LineCount();
  // Output 0 of M/E bank 1 on the programme bank: every slot is published.
  rig.MixerScript("stb class=5 super=0 source=0 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  // Cuts on the M/E bank: source 10, then 20, a programme source, then 30.
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=9 on");
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=9 off");
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=19 on");
  rig.MixerScript("stb class=1 source=100 on");
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=19 off");
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=29 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 030 '1'", WAIT_MS, from), 0);

  std::map<int, std::string> published =
      LastValues(rig.StandinLines("2187 param=0 ", from), "2187 param=0 ");
  ASSERT_EQ(published.size(), 120u);
  for (int slot : {30, 101}) EXPECT_EQ(published[slot], "1") << slot;
  for (int slot : {10, 20}) EXPECT_EQ(published[slot], "0") << slot;

  std::map<int, std::string> want;
  for (int slot = 1; slot <= 120; ++slot)
    want[slot + OFFSET] = Expected(published[slot] == "1",
                                   slot == 10 ? "CAM 10" : std::to_string(slot));
  std::map<int, std::string> last;
  bool sawTenOn = false;
  int read = 0;
  auto caughtUp = [&] {
    std::vector<std::string> lines = receiver.Lines();
    for (; read < static_cast<int>(lines.size()); ++read) {
      Display d;
      if (!ParseLine(lines[read], &d)) continue;
      last[d.index] = d.state;
      if (d.index == 10 + OFFSET && d.state == Expected(true, "CAM 10")) sawTenOn = true;
    }
    return last == want;
  };
  bool same = WaitFor(caughtUp, WAIT_MS);
  if (!same) {
    for (const auto& w : want)
      EXPECT_EQ(last[w.first], w.second) << "display index " << w.first;
  }
  ASSERT_TRUE(same);
  EXPECT_TRUE(sawTenOn) << "the receiver never saw source 10 on air";
  EXPECT_EQ(rig.DriverStderr().find("ERROR: AddressSanitizer"), std::string::npos);
}

}  // namespace
