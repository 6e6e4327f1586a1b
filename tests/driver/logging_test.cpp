// The log and the capture file the switches open: what reaches them, where
// they are, and that they are closed when their switch goes off.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driverinfo.h"
#include "tests/driver/driverfixture.h"

namespace {

std::string LogFolder(int device) {
  char folder[64];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\%s\\%s_%03d", DRIVER_NAME, DRIVER_NAME, device);
  return folder;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every line shown goes to the log as it is (a '%' in it too) until
// diagnostics go off, which switches logging off and closes the log.
TEST_F(DriverTest, TheLogTakesEveryLineUntilDiagnosticsGoOff) {
  Start({{"DebugMode", "1"}, {"LoggingMode", "1"}, {"QueueDrain", "a %s and %d"}});
  const std::string folder = LogFolder(device_);
  ASSERT_TRUE(Host().HasLine("Logging mode is ON - " + folder));
  ASSERT_TRUE(ConnectMixer());
  const std::string dump = "0000: 00 25 7f " + std::string(41, ' ') + ".%.";
  ASSERT_TRUE(MixerSends(std::string("\x00\x25\x7f", 3)));
  ASSERT_TRUE(Host().Pump([&] { return Host().HasLine(dump); }));

  driver_->SetDiagnosticMode(0);
  driver_->SetMEBankMode(1);
  EXPECT_EQ(DeviceKey("LoggingMode"), "0");
  EXPECT_FALSE(Host().switches.back().logging);

  const std::string log = ReadFolder(folder);
  for (const std::string& line :
       {"Logging mode is ON - " + folder,
        std::string("QueueDrain=a %s and %d is not immediate or timer: immediate used"),
        std::string("Ready"), std::string("*** TCP Connected ***"), dump,
        std::string("Diagnostic mode is OFF")})
    EXPECT_EQ(Count(log, line + "\n"), 1u) << line;
  EXPECT_EQ(log.find("ME Bank processing mode is ON"), std::string::npos);
  const size_t off = log.rfind("Logging mode is OFF");
  ASSERT_NE(off, std::string::npos);
  EXPECT_EQ(log.substr(off), "Logging mode is OFF\nLog closed.\n");
}

TEST_F(DriverTest, LoggingSwitchedOnAgainClosesTheLogAlreadyOpen) {
  Start({{"DebugMode", "1"}, {"LoggingMode", "1"}});
  driver_->SetLoggingMode(1);
  driver_->SetLoggingMode(0);
  const std::string log = ReadFolder(LogFolder(device_));
  const size_t closed = log.find("Log closed.");
  ASSERT_NE(closed, std::string::npos);
  EXPECT_NE(log.find("Logging mode is ON - ", closed), std::string::npos);
  EXPECT_EQ(Count(log, "Log closed."), 2u);
}

// The capture file holds the mixer's bytes as they came. Logging leaves the
// process's current folder in its own folder, where the file is opened.
TEST_F(DriverTest, TheCaptureFileHoldsTheMixerBytes) {
  Start({{"DebugMode", "1"}, {"LoggingMode", "1"}});
  ASSERT_TRUE(ConnectMixer());
  size_t from = Host().lines.size();
  driver_->SetCaptureMode(1);
  EXPECT_EQ(
      std::vector<std::string>(Host().lines.begin() + from, Host().lines.end()),
      (std::vector<std::string>{"Capture mode is ON", "Capture file is 'zelvanor_capture.dat'",
                                "Capture file open"}));
  EXPECT_EQ(DeviceKey("CaptureMode"), "1");
  const std::string bytes("\x01\xf1\x02\x00\xff", 5);
  ASSERT_TRUE(MixerSends(bytes));
  ASSERT_TRUE(Host().Pump([&] { return !Host().LinesWith("0000: 01 f1 02 00 ff").empty(); }));

  from = Host().lines.size();
  driver_->SetCaptureMode(0);
  EXPECT_EQ(std::vector<std::string>(Host().lines.begin() + from, Host().lines.end()),
            (std::vector<std::string>{"Capture mode is OFF", "Capture file closed"}));
  EXPECT_EQ(DeviceKey("CaptureMode"), "0");
  EXPECT_EQ(ReadNativeFile(NativePath(LogFolder(device_)) + "/zelvanor_capture.dat"), bytes);
}

}  // namespace
