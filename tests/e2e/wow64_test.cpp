// The 64-bit driver with a 32-bit CSI client, as many workstations run one:
// the stand-in built for 32-bit Windows under Wine's WoW64 beside the driver.
// Messages between a 32-bit and a 64-bit process carry window handles in
// their parameters and WM_COPYDATA blocks that the system copies across:
// the registration, the revertives, a poll's answers and an info write must
// all come through as they do between two 64-bit programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;

TEST(Wow64E2e, TheDriverServesAThirtyTwoBitCsiClient) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  const std::string missing = DriverRig::Standin32Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;

  DriverRig rig("wow64");
  ASSERT_TRUE(rig.StartMixer());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(rig.MixerPort())}});
  ASSERT_TRUE(rig.StartStandin32()) << "the 32-bit stand-in did not start";
  ASSERT_TRUE(rig.StartReadyDriver(1)) << "the driver's window did not show";
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);

  // Registered with the client: the driver's announce and its device.
  ASSERT_EQ(rig.StandinLines("2184 ").size(), 1u);
  EXPECT_NE(rig.StandinLines("2184 ")[0].find("device=1 bit15"), std::string::npos);

  // A cut: every source slot published once, source 4 (slot 5) on air.
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  EXPECT_EQ(rig.StandinLines(" IR 001 005 '1'", from).size(), 1u);

  // A write, then a poll that reads it back: both answered across the two
  // bitnesses.
  from = rig.Command("IW 1 'wow64' 302 3");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=0 IR 001 302 'wow64'"}));
  from = rig.Command("IP 1 301 302 7");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=7 IR 001 301 ''",
                                                         "2187 param=7 bit15 IR 001 302 'wow64'"}));
}

}  // namespace
