// The driver as real processes publishing slots: a fresh start and the files
// it writes, tally messages from the mixer simulator turned into revertives,
// M/E routing, polls, queries and info writes from the CSI client stand-in,
// a restart that keeps the slot values, and the close the CSI client orders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"
#include "tests/e2e/xwindow.h"

namespace {

const int WAIT_MS = 30000;

std::vector<std::string> Revertives(DriverRig& rig, int from, const std::string& device = "001") {
  return rig.StandinLines(" IR " + device + " ", from);
}

std::string Slot3(int slot) {
  char b[8];
  snprintf(b, sizeof b, "%03d", slot);
  return b;
}

class SlotsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

// A mixer, a stand-in and a driver of device 1 whose settings point at the
// mixer.
void StartAll(DriverRig& rig, std::map<std::string, std::string> keys = {},
              std::string* window = nullptr) {
  ASSERT_TRUE(rig.StartMixer());
  keys["IP_Address"] = "127.0.0.1";
  keys["IP_Port"] = std::to_string(rig.MixerPort());
  rig.WriteDeviceIni(1, keys);
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1, window)) << "the driver's window did not show";
  ASSERT_TRUE(rig.Mixer().WaitLine("client connected", WAIT_MS) >= 0)
      << "the driver did not connect to the mixer";
}

TEST_F(SlotsE2e, FreshStartWritesItsFilesAndPublishesAllSourcesThenOnlyChanges) {
  DriverRig rig("fresh");
  std::string window;
  StartAll(rig, {}, &window);

  // Title: workstation of CSI.INI (a fresh one says 0), device, mixer, mode.
  EXPECT_EQ(GetWindowTitle(window), "zelvanor : V1.0.5.0 : WS 0 : DEV 1 : IP 127.0.0.1," +
                                        std::to_string(rig.MixerPort()) + " : TxRx");

  // The files a fresh BNCS workstation ends up with.
  std::string dev = ReadWholeFile(rig.DriveC("windows/DEV_001.INI"));
  for (const char* key : {"DebugMode=0\r\n", "LoggingMode=0\r\n", "CaptureMode=0\r\n",
                          "EnableMEbanks=0\r\n", "IP_Address=127.0.0.1\r\n"})
    EXPECT_NE(dev.find(key), std::string::npos) << key << " missing in\n" << dev;
  std::string csi = ReadWholeFile(rig.DriveC("windows/CSI.INI"));
  EXPECT_NE(csi.find("[Network]\r\nWorkstation=0\r\n"), std::string::npos) << csi;
  std::string cvsystem = ReadWholeFile(rig.DriveC("cvsystem.ini"));
  EXPECT_NE(cvsystem.find("SystemConfigFilePath=c:\\bncs_config.ini"), std::string::npos)
      << cvsystem;
  std::string bncs = ReadWholeFile(rig.DriveC("bncs_config.ini"));
  const std::string windows = rig.WindowsDirectory();
  for (const std::string& line : {"ConfigPath=" + windows + "\r\n", "SystemPath=" + windows + "\r\n",
                                  std::string("TempPath=c:\\temp\r\n")})
    EXPECT_NE(bncs.find(line), std::string::npos) << line << " missing in\n" << bncs;
  EXPECT_EQ(ReadWholeFile(rig.DriveC("windows/dev_001.dat")).size(), 4096u * 256u);
  // The write test leaves nothing behind.
  EXPECT_FALSE(FileExists(rig.DriveC("windows/abcdefgh.123")));

  // The CSI client was told the driver is up and got the device registered.
  EXPECT_FALSE(rig.StandinLines("2034 ").empty());
  EXPECT_NE(rig.StandinLines("2034 ")[0].find("number=4"), std::string::npos);
  EXPECT_EQ(rig.StandinLines("2184 ").size(), 1u);
  EXPECT_NE(rig.StandinLines("2184 ")[0].find("device=1 bit15"), std::string::npos);

  // First STB: every source slot is new (the data file starts empty), so all
  // 120 are published, in order, source 4 on air.
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  std::vector<std::string> first = Revertives(rig, from);
  ASSERT_EQ(first.size(), 120u);
  for (int slot = 1; slot <= 120; ++slot)
    EXPECT_EQ(first[slot - 1],
              "2187 param=0 IR 001 " + Slot3(slot) + " '" + (slot == 5 ? "1" : "0") + "'");

  // Later messages: only what changed.
  from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 off");
  rig.MixerScript("stb class=1 source=6 on");
  rig.MixerScript("stb class=1 source=6 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 007 '1'", WAIT_MS, from), 0);
  rig.Command("IP 1 7 7 9");  // everything before it has been printed
  std::vector<std::string> changes = rig.StandinLines("2187 param=0 ", from);
  EXPECT_EQ(changes, (std::vector<std::string>{"2187 param=0 IR 001 005 '0'",
                                               "2187 param=0 IR 001 007 '1'"}));
}

// Two drivers on the same mixer: device 1 with M/E bank processing, device 2
// without. Programme slot 141 puts M/E bank 1's output 0 on air.
TEST_F(SlotsE2e, MeBankRoutingOnAndOffAndOutputStatus) {
  DriverRig rig("mebanks");
  ASSERT_TRUE(rig.StartMixer());
  std::string port = std::to_string(rig.MixerPort());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", port}, {"EnableMEbanks", "1"}});
  rig.WriteDeviceIni(2, {{"IP_Address", "127.0.0.1"}, {"IP_Port", port}, {"EnableMEbanks", "0"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  ASSERT_TRUE(rig.StartReadyDriver(2));
  ASSERT_TRUE(rig.Mixer().WaitCount("client connected", 2, WAIT_MS));

  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=5 super=0 source=0 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 002 ", 120, WAIT_MS, from));
  EXPECT_EQ(rig.StandinLines("'1'", from).size(), 0u);

  // Source 9 on M/E bank 1: on air through output 0, for device 1 only.
  int step = rig.Standin().LineCount();
  rig.MixerScript("btb me=0 hi=2 lo=1 class=1 source=9 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 010 '1'", WAIT_MS, step), 0);

  // An output of bank 1 flagged on programme: the bank is skipped from the
  // next tally message on.
  step = rig.Standin().LineCount();
  rig.MixerScript("out me=0 output=3 on");
  rig.MixerScript("btb me=0 class=1 source=20 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 010 '0'", WAIT_MS, step), 0);

  // Cleared again: both bank 1 sources count at the next message.
  step = rig.Standin().LineCount();
  rig.MixerScript("out me=0 output=3 off");
  rig.MixerScript("stb class=1 source=100 off");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 021 '1'", WAIT_MS, step), 0);
  ASSERT_GE(rig.Standin().WaitLine("IR 001 010 '1'", WAIT_MS, step), 0);

  // A last programme change reaches both; by then device 2 has seen all.
  step = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=110 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 111 '1'", WAIT_MS, step), 0);
  ASSERT_GE(rig.Standin().WaitLine("IR 002 111 '1'", WAIT_MS, step), 0);

  std::vector<std::string> dev1 = Revertives(rig, from, "001");
  std::vector<std::string> dev1Changes(dev1.begin() + 120, dev1.end());
  EXPECT_EQ(dev1Changes,
            (std::vector<std::string>{
                "2187 param=0 IR 001 010 '1'", "2187 param=0 IR 001 010 '0'",
                "2187 param=0 IR 001 010 '1'", "2187 param=0 IR 001 021 '1'",
                "2187 param=0 IR 001 111 '1'"}));
  std::vector<std::string> dev2 = Revertives(rig, from, "002");
  ASSERT_EQ(dev2.size(), 121u);
  EXPECT_EQ(dev2.back(), "2187 param=0 IR 002 111 '1'");
}

struct CommandCase {
  const char* command;
  std::vector<std::string> answer;  // revertive lines, in order
};

TEST_F(SlotsE2e, PollsQueriesAndInfoWritesAnsweredWithMessageParameterAndBit15) {
  DriverRig rig("commands");
  // No mixer is needed; the port refuses.
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(FreeTcpPort())}});
  ASSERT_TRUE(rig.StartStandin());
  std::string window;
  ASSERT_TRUE(rig.StartReadyDriver(1, &window));

  const std::vector<CommandCase> cases = {
      {"IW 1 'a' 200 3", {"2187 param=0 IR 001 200 'a'"}},
      {"IW 1 'b' 201 3", {"2187 param=0 IR 001 201 'b'"}},
      {"IW 1 'c' 202 3", {"2187 param=0 IR 001 202 'c'"}},
      {"IW 1 'on air' 300 3", {"2187 param=0 IR 001 300 'on air'"}},
      // Slots 4095 and 4096 trade places on writing.
      {"IW 1 'x' 4095 3", {"2187 param=0 IR 001 4096 'x'"}},
      {"IW 1 'y' 4096 3", {"2187 param=0 IR 001 4095 'y'"}},
      {"IW 1 '' 301 3", {"2187 param=0 IR 001 301 ''"}},
      // Written again with the same text: stored and published all the same.
      {"IW 1 'c' 202 3", {"2187 param=0 IR 001 202 'c'"}},
      {"IP 1 200 202 7",
       {"2187 param=7 IR 001 200 'a'", "2187 param=7 IR 001 201 'b'",
        "2187 param=7 bit15 IR 001 202 'c'"}},
      {"IP 1 300 300 0", {"2187 param=0 bit15 IR 001 300 'on air'"}},
      {"IQ 1 4090 5000 2",
       {"2188 param=2 IR 001 4090 ''", "2188 param=2 IR 001 4091 ''", "2188 param=2 IR 001 4092 ''",
        "2188 param=2 IR 001 4093 ''", "2188 param=2 IR 001 4094 ''",
        "2188 param=2 IR 001 4095 'y'", "2188 param=2 bit15 IR 001 4096 'x'"}},
      {"IQ 1 -4 1 5", {"2188 param=5 bit15 IR 001 001 ''"}},
      {"IP 1 0 0 1", {}},
      {"IP 1 202 201 1", {}},
      {"IP 2 200 202 7", {}},
      {"IW 2 'z' 200 3", {}},
      {"IW 1 'z' 0 3", {}},
      {"IW 1 'z' 4097 3", {}},
      {"IR 1 200 202 7", {}},
      {"IP 1 200 200 7", {"2187 param=7 bit15 IR 001 200 'a'"}},
  };
  for (const auto& c : cases) {
    int from = rig.Command(c.command);
    EXPECT_EQ(rig.Answers(from), c.answer) << c.command;
  }

  // RxOnly: polls are still answered, info writes are not taken.
  rig.Command("rxonly 1");
  EXPECT_TRUE(WaitFor([&] { return GetWindowTitle(window).find(": RxOnly") != std::string::npos; },
                      10000))
      << GetWindowTitle(window);
  int from = rig.Command("IW 1 'nope' 302 3");
  EXPECT_TRUE(rig.Answers(from).empty());
  from = rig.Command("IP 1 302 302 4");
  EXPECT_EQ(rig.Answers(from),
            (std::vector<std::string>{"2187 param=4 bit15 IR 001 302 ''"}));
  rig.Command("txrx 1");
  EXPECT_TRUE(WaitFor([&] { return GetWindowTitle(window).find(": TxRx") != std::string::npos; },
                      10000))
      << GetWindowTitle(window);
  from = rig.Command("IP 1 302 302 4");
  EXPECT_EQ(rig.Answers(from),
            (std::vector<std::string>{"2187 param=4 bit15 IR 001 302 ''"}));
  from = rig.Command("IW 1 'now' 302 3");
  EXPECT_EQ(rig.Answers(from),
            (std::vector<std::string>{"2187 param=0 IR 001 302 'now'"}));

  // Mode changes for another device leave this one alone.
  rig.Command("rxonly 2");
  from = rig.Command("IW 1 'still' 303 3");
  EXPECT_EQ(rig.Answers(from),
            (std::vector<std::string>{"2187 param=0 IR 001 303 'still'"}));
}

TEST_F(SlotsE2e, CloseOrderedByCsiClientAndRestartKeepsSlotValues) {
  DriverRig rig("restart");
  StartAll(rig);
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  rig.Command("IW 1 'on air' 300 3");

  // The CSI client orders the close: status "closing", deregistration, exit 0.
  int mixerFrom = rig.Mixer().LineCount();
  from = rig.Command("close");
  EXPECT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  std::vector<std::string> status = rig.StandinLines("2034 ", from);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_NE(status[0].find("lparam=2"), std::string::npos) << status[0];
  EXPECT_EQ(rig.StandinLines("2186 ", from).size(), 1u);
  // The window position went to the per-user store.
  std::string store = rig.StoredWindowPosition();
  EXPECT_NE(store.find("ScreenPosX=150"), std::string::npos) << store;
  EXPECT_NE(store.find("ScreenPosY=100"), std::string::npos) << store;
  ASSERT_TRUE(rig.Mixer().WaitLine("client gone", WAIT_MS, mixerFrom) >= 0);

  // Second start on the same files. The tally goes out only once the mixer
  // has this driver's connection: counted from here, not from the first run,
  // whose lines say nothing of it.
  from = rig.Standin().LineCount();
  mixerFrom = rig.Mixer().LineCount();
  int second = rig.StartDriver({"1"});
  ASSERT_FALSE(rig.WaitMainWindow(second, 1).empty());
  ASSERT_TRUE(rig.Mixer().WaitLine("client connected", WAIT_MS, mixerFrom) >= 0);
  rig.MixerScript("stb class=1 source=4 on");   // the state it had: nothing new
  rig.MixerScript("stb class=1 source=4 off");  // one change
  ASSERT_GE(rig.Standin().WaitLine("IR 001 005 '0'", WAIT_MS, from), 0);
  int poll = rig.Command("IP 1 300 300 4");
  EXPECT_EQ(rig.Answers(poll),
            (std::vector<std::string>{"2187 param=4 bit15 IR 001 300 'on air'"}));
  EXPECT_EQ(rig.StandinLines("2187 param=0 ", from),
            (std::vector<std::string>{"2187 param=0 IR 001 005 '0'"}));
  poll = rig.Command("IP 1 1 6 4");
  std::vector<std::string> kept = rig.Answers(poll);
  ASSERT_EQ(kept.size(), 6u);
  for (const auto& line : kept) EXPECT_NE(line.find("'0'"), std::string::npos) << line;

  rig.Command("close");
  EXPECT_EQ(rig.Driver(second).WaitExit(WAIT_MS), 0);
}

}  // namespace
