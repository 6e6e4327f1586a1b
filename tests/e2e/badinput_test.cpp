// Bad input from both sides never ends or hangs the driver: random bytes and
// nonsense messages on the mixer link, malformed command texts and odd
// copy-data blocks from the CSI client. Afterwards the driver still answers a
// poll exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;

class BadInputE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

void ExpectAliveAndAnswering(DriverRig& rig, const std::string& context) {
  EXPECT_EQ(rig.Driver(0).WaitExit(0), -1) << "the driver ended after " << context;
  int from = rig.Command("IP 1 300 300 6");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=6 bit15 IR 001 300 'keep'"}))
      << "after " << context;
}

TEST_F(BadInputE2e, RandomBytesAndNonsenseMessagesOnTheMixerLink) {
  DriverRig rig("badmixer");
  ASSERT_TRUE(rig.StartMixer());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(rig.MixerPort())},
                         {"EnableMEbanks", "1"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);
  rig.Command("IW 1 'keep' 300 3");

  // 32 KiB of random bytes (a fixed seed: the same bytes every run), start
  // bytes of all three messages included, in lines of 64.
  std::mt19937 random(20261213);
  for (int line = 0; line < 512; ++line) {
    std::string hex = "hex";
    for (int i = 0; i < 64; ++i) {
      char b[4];
      snprintf(b, sizeof b, " %02x", static_cast<unsigned>(random() & 0xFF));
      hex += b;
    }
    rig.MixerScript(hex);
  }
  // Messages with every field at its extremes, garbage between messages,
  // messages cut into tiny pieces.
  for (const char* line : {
           "stb class=1 srchi=255 srclo=255 on", "stb class=255 super=255 source=65000 on",
           "stb class=6 super=255 srchi=255 srclo=255 on", "btb me=255 class=1 source=9 on",
           "btb me=5 hi=255 lo=255 class=5 super=255 srchi=255 srclo=255 on",
           "btb me=0 class=1 source=9 on type=0", "btb me=0 class=1 source=9 on type=255",
           "out me=255 output=3 on", "out me=5 srchi=255 srclo=255 on",
           "out me=0 output=65000 on type=4", "garbage 7", "stb class=4 source=78 on",
           "btb me=3 class=6 super=9 source=1 on", "garbage 0", "split 1",
           "stb class=1 source=50 on", "out me=1 output=7 on", "split 0", "hex f1", "hex f2 00",
           "hex f3 00 00 00 05",
       })
    rig.MixerScript(line);
  // Zeros complete whatever message is still open, so that the next message
  // is read from its start byte; then a change that must reach the stand-in.
  rig.MixerScript("hex 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=119 off");
  rig.MixerScript("stb class=1 source=119 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 120 '1'", 60000, from), 0)
      << "the driver did not get through the bad bytes";
  ExpectAliveAndAnswering(rig, "random mixer bytes");

  // The mixer goes on after the noise: a clean change is published exactly.
  from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=119 off");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 120 '0'", WAIT_MS, from), 0);
  ExpectAliveAndAnswering(rig, "a clean message after the noise");
}

struct BadCommand {
  std::string line;  // as typed to the stand-in
  int answers;       // revertives expected, -1: any number
};

TEST_F(BadInputE2e, MalformedCommandTextsAndCopyDataBlocks) {
  DriverRig rig("badcommands");
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(FreeTcpPort())}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  rig.Command("IW 1 'keep' 300 3");

  const std::string longX(600, 'x');
  const std::string longDigits(600, '9');
  std::vector<BadCommand> cases = {
      // missing numbers
      {"I", 0}, {"IP", 0}, {"IP ", 0}, {"IP 1", 0}, {"IP 1 5", 0}, {"IQ 1 x 3 4", 0},
      {"IW", 0}, {"IW 1", 0}, {"IW 1 'x'", 0}, {"IW 'x' 1 2 3", 0},
      // unterminated quotes
      {"IW 1 'unterminated 310 3", -1}, {"IW 1 ' 311 3", -1}, {"IW 1 '''' 312 3", -1},
      // negative and huge ranges and slots
      {"IP 1 -5 -1 3", 0}, {"IP 1 99999999999 99999999999 3", 0},
      {"IP 1 4096 99999999999 3", 1}, {"IP 1 -2147483648 2147483647 3", 4096},
      {"IP 1 4097 4097 3", 0}, {"IP -1 1 1 1", 0}, {"IP 99999999999 1 1 1", 0},
      {"IQ 1 5 4 99999999999", 0},
      {"IW 1 'x' -5 3", 0}, {"IW 1 'x' 0 3", 0}, {"IW 1 'x' 4097 3", 0},
      {"IW 1 'x' 99999999999 3", 0}, {"IW -1 'x' 5 3", 0},
      // 600 characters (the CSI client's block carries the first 512)
      {"IW 1 '" + longX + "' 313 3", -1}, {"IP 1 " + longDigits, -1},
      {"IP 1 1 1 " + longDigits, -1}, {longX, 0},
      // odd copy-data blocks: empty, unterminated 600 bytes, a number-form
      // block for a text command, a short block
      {"raw 2189 0", -1}, {"number 2189 0 12345", -1}, {"raw 2189 0 4950", -1},
  };
  {
    std::string raw = "raw 2189 0 ";
    const std::string text = "IP 1 300 300 5 ";
    for (char ch : text) {
      char b[4];
      snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(ch));
      raw += b;
    }
    for (size_t i = text.size(); i < 600; ++i) raw += "41";
    cases.push_back({raw, -1});
  }

  for (const auto& c : cases) {
    int from = rig.Command(c.line, 60000);
    if (c.answers >= 0) {
      EXPECT_EQ(static_cast<int>(rig.Answers(from).size()), c.answers) << c.line.substr(0, 80);
    }
    ASSERT_EQ(rig.Driver(0).WaitExit(0), -1) << "the driver ended after " << c.line.substr(0, 80);
  }
  ExpectAliveAndAnswering(rig, "malformed commands");

  // Whatever the odd writes stored, the slot beside them is intact and the
  // driver still takes a proper write.
  int from = rig.Command("IW 1 'fine' 320 3");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=0 IR 001 320 'fine'"}));
}

}  // namespace
