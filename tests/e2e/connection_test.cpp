// The mixer connection seen through the driver's log: refused at start, made
// when the mixer comes up, lost when the mixer drops it and made again; and
// the logging and capture switches restored from the device settings at
// start-up, with the files they write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
// The reconnection timer runs every 10 s; a slow machine gets some slack.
const int RECONNECT_MS = 40000;

class ConnectionE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

TEST_F(ConnectionE2e, RefusedLostAndRestoredWithLogAndCaptureFiles) {
  DriverRig rig("connection");
  int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(port)},
                         {"DebugMode", "1"},
                         {"LoggingMode", "1"},
                         {"CaptureMode", "1"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));

  // Nobody listens: the attempt fails.
  ASSERT_TRUE(WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Connect Failed ***") >= 1; },
                      WAIT_MS))
      << rig.LogText(1);
  // The log opens while start-up applies the switches: its first lines are
  // those that follow.
  std::string log = rig.LogText(1);
  for (const char* line :
       {"Logging mode is ON - c:\\bncslogs\\zelvanor\\zelvanor_001", "Capture mode is ON",
        "Capture file is 'zelvanor_capture.dat'", "Capture file open",
        "ME Bank processing mode is OFF", "Address 127.0.0.1", "Going TxRx", "Ready"})
    EXPECT_NE(log.find(line), std::string::npos) << "no \"" << line << "\" in the log:\n" << log;
  EXPECT_EQ(CountOf(log, "*** TCP Connected ***"), 0u);
  // Beside the engine's line, where and why (said once for all the retries).
  const size_t why = log.find("Mixer 127.0.0.1 port " + std::to_string(port) +
                              ": connection refused (10061)");
  EXPECT_GT(why, log.find("*** TCP Connect Failed ***")) << log;
  EXPECT_NE(why, std::string::npos) << log;

  // The mixer comes up: the next attempt of the reconnection timer gets in.
  ASSERT_TRUE(rig.StartMixer(port));
  ASSERT_TRUE(WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Connected ***") == 1; },
                      RECONNECT_MS))
      << rig.LogText(1);
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);

  // A tally message: hex dump and slot updates reach the log (diagnostics on),
  // and the bytes reach the capture file.
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  ASSERT_TRUE(WaitFor(
      [&] { return rig.LogText(1).find("Update : Slot 5 = , New = 1") != std::string::npos; },
      WAIT_MS))
      << rig.LogText(1);
  log = rig.LogText(1);
  EXPECT_NE(log.find("0000: f1 00 00 00 01 00 00 04 80 00 00 00 00 00 00 00   "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("0010: 00 00 00 00 00 00 00 00 "), std::string::npos) << log;

  // The mixer drops the connection: lost, then made again by the timer.
  rig.MixerScript("close");
  ASSERT_TRUE(WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Disconnected ***") == 1; },
                      WAIT_MS))
      << rig.LogText(1);
  ASSERT_TRUE(WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Connected ***") == 2; },
                      RECONNECT_MS))
      << rig.LogText(1);
  log = rig.LogText(1);
  size_t failed = log.find("*** TCP Connect Failed ***");
  size_t connected = log.find("*** TCP Connected ***");
  size_t lost = log.find("*** TCP Disconnected ***");
  size_t again = log.find("*** TCP Connected ***", connected + 1);
  EXPECT_TRUE(failed < connected && connected < lost && lost < again) << log;

  // Closing writes out the capture file: exactly the bytes the mixer sent.
  rig.Command("close");
  ASSERT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  std::string capture = ReadWholeFile(rig.LogFolder(1) + "/zelvanor_capture.dat");
  ASSERT_EQ(capture.size(), 24u);
  EXPECT_EQ(static_cast<unsigned char>(capture[0]), 0xF1);
  EXPECT_EQ(capture[4], 1);  // class
  EXPECT_EQ(capture[7], 4);  // source, low byte
  EXPECT_EQ(static_cast<unsigned char>(capture[8]), 0x80);
  // Nothing of the capture went to the start directory of the process.
  EXPECT_FALSE(FileExists(rig.Dir() + "/zelvanor_capture.dat"));
}

// The switches restored in their order: diagnostics off switches logging off,
// and the device settings say so afterwards. Capture without logging writes
// its file in the directory the driver was started in.
TEST_F(ConnectionE2e, LoggingNeedsDiagnosticsAndCaptureLandsInStartDirectory) {
  DriverRig rig("switches");
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(FreeTcpPort())},
                         {"DebugMode", "0"},
                         {"LoggingMode", "1"},
                         {"CaptureMode", "1"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  std::string dev;
  ASSERT_TRUE(WaitFor(
      [&] {
        dev = ReadWholeFile(rig.DriveC("windows/DEV_001.INI"));
        return dev.find("LoggingMode=0") != std::string::npos;
      },
      WAIT_MS))
      << dev;
  EXPECT_NE(dev.find("DebugMode=0"), std::string::npos) << dev;
  EXPECT_NE(dev.find("CaptureMode=1"), std::string::npos) << dev;
  EXPECT_EQ(rig.LogText(1), "");
  rig.Command("close");
  ASSERT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  // The rig starts the driver in its own folder.
  std::string capture = rig.Dir() + "/zelvanor_capture.dat";
  EXPECT_TRUE(FileExists(capture));
  EXPECT_EQ(ReadWholeFile(capture).size(), 0u);
}

}  // namespace
