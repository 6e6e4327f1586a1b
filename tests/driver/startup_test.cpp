// Start-up as the program runs it: the lines it shows and their order, the
// switches restored from the device settings and written back, the drain
// setting, a mixer port that cannot be one, and the ways start-up gives up.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/driverinfo.h"
#include "platform/instancelock.h"
#include "tests/driver/driverfixture.h"

namespace {

std::string LogFolder(int device) {
  char folder[64];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\%s\\%s_%03d", DRIVER_NAME, DRIVER_NAME, device);
  return folder;
}

bool SameSwitches(const cdriverswitches& a, const cdriverswitches& b) {
  return a.diagnostics == b.diagnostics && a.logging == b.logging && a.capture == b.capture &&
         a.meBanks == b.meBanks;
}

struct SwitchCase {
  const char* name;
  Settings settings;
  // The lines after the two paths; "LOG" stands for the logging folder.
  std::vector<std::string> lines;
  cdriverswitches shown;
  const char* stored;  // DebugMode, LoggingMode, CaptureMode, EnableMEbanks
};

// Every switch is restored through its own operation, in the order
// diagnostics, logging, capture, M/E banks, and written back; logging needs
// diagnostics, so switching diagnostics off at start-up switches it off.
TEST_F(DriverTest, StartUpRestoresTheSwitchesInOrderAndWritesThemBack) {
  const std::vector<std::string> tail = {"Address 127.0.0.1", "Going TxRx", "Ready"};
  const SwitchCase cases[] = {
      {"nothing set",
       {},
       {"Diagnostic mode is OFF", "Logging mode is OFF", "Capture mode is OFF",
        "ME Bank processing mode is OFF"},
       {false, false, false, false},
       "0000"},
      {"logging without diagnostics",
       {{"DebugMode", "0"}, {"LoggingMode", "1"}},
       {"Diagnostic mode is OFF", "Logging mode is OFF", "Logging mode is OFF",
        "Capture mode is OFF", "ME Bank processing mode is OFF"},
       {false, false, false, false},
       "0000"},
      {"diagnostics alone",
       {{"DebugMode", "1"}},
       {"Diagnostic mode is ON", "Logging mode is OFF", "Capture mode is OFF",
        "ME Bank processing mode is OFF"},
       {true, false, false, false},
       "1000"},
      {"all four",
       {{"DebugMode", "1"}, {"LoggingMode", "1"}, {"CaptureMode", "1"}, {"EnableMEbanks", "1"}},
       {"Diagnostic mode is ON", "Logging mode is ON - LOG", "Capture mode is ON",
        "Capture file is 'zelvanor_capture.dat'", "Capture file open",
        "ME Bank processing mode is ON"},
       {true, true, true, true},
       "1111"},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.settings);
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      if (line.size() > 3 && line.compare(line.size() - 3, 3, "LOG") == 0)
        line = line.substr(0, line.size() - 3) + LogFolder(device_);
      expected.push_back(line);
    }
    expected.insert(expected.end(), tail.begin(), tail.end());
    const std::vector<std::string>& lines = Host().lines;
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[0].rfind("System Path : ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Config Path : ", 0), 0u) << lines[1];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
    ASSERT_FALSE(Host().switches.empty());
    EXPECT_TRUE(SameSwitches(Host().switches.back(), c.shown));
    const char* keys[] = {"DebugMode", "LoggingMode", "CaptureMode", "EnableMEbanks"};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(DeviceKey(keys[i]), std::string(1, c.stored[i])) << keys[i];
    EXPECT_EQ(Host().connections, std::vector<bool>{false});
    EXPECT_TRUE(Host().boxes.empty());
  }
}

TEST_F(DriverTest, AFreshDeviceGetsEveryKeyItReadsWrittenWithItsDefault) {
  StartFresh();
  const std::pair<const char*, const char*> keys[] = {
      {"DebugMode", "0"},     {"LoggingMode", "0"},      {"CaptureMode", "0"},
      {"EnableMEbanks", "0"}, {"IP_Address", "0.0.0.0"}, {"IP_Port", "50009"},
  };
  for (const auto& key : keys) EXPECT_EQ(DeviceKey(key.first), key.second) << key.first;
  // Read, never written back: without it the queue drains at once.
  EXPECT_EQ(DeviceKey("QueueDrain"), "");
  ASSERT_FALSE(Host().titles.empty());
  EXPECT_EQ(Host().titles.back(), std::string(DRIVER_NAME) + " : V" + DRIVER_VERSION +
                                      " : WS 3 : DEV " + std::to_string(device_) +
                                      " : IP 0.0.0.0,50009 : TxRx");
}

// "immediate" (the default) drains the queue from the loop as soon as the
// mixer connection reports; "timer" leaves it to the 100 ms tick, and the
// driver never asks the loop for it.
TEST_F(DriverTest, QueueDrainWordsChooseHowTheQueueIsDrained) {
  struct Case {
    const char* value;  // nullptr: not set
    bool timer;
    bool reported;
  } cases[] = {
      {nullptr, false, false}, {"immediate", false, false}, {"IMMEDIATE", false, false},
      {"timer", true, false},  {"Timer", true, false},      {"sometimes", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "not set");
    Settings settings;
    if (c.value) settings.push_back({"QueueDrain", c.value});
    Start(settings);
    const std::string line = std::string("QueueDrain=") + (c.value ? c.value : "") +
                             " is not immediate or timer: immediate used";
    EXPECT_EQ(Host().HasLine(line), c.reported);
    if (c.reported) {
      // After the switches, so that a log opened from the settings has it.
      EXPECT_EQ(Host().LinesWith("mode is").size(), 4u);
      EXPECT_EQ(Host().lines[Host().lines.size() - 4], line);
    }
    ASSERT_TRUE(Host().Pump([&] { return mixer_.Accept(); }));
    ASSERT_TRUE(Host().Pump([&] {
      if (c.timer) Host().Tick(100);
      return Host().HasLine("*** TCP Connected ***");
    }));
    EXPECT_EQ(Host().RunSoonCalls() == 0, c.timer);
    EXPECT_EQ(DeviceKey("QueueDrain"), c.value ? c.value : "");
  }
}

// IP_Port must name a TCP port. Any other value is reported and never
// connected, neither at start-up nor on the retry timer: not even one that a
// wrap to 16 bits (the socket's port field) or to 32 bits (the integer read
// of the settings) would turn into the mixer's port.
TEST_F(DriverTest, ABadMixerPortIsReportedAndNeverConnected) {
  const long long port = mixer_.Port();
  const std::string bad[] = {std::to_string(port + 65536),
                             std::to_string(port + 4294967296LL),
                             "0",
                             "-1",
                             "65536",
                             "abc",
                             ""};
  for (const std::string& value : bad) {
    SCOPED_TRACE("IP_Port=" + value);
    Start({{"IP_Port", value}});
    EXPECT_TRUE(Host().HasLine("!Error! - IP_Port=" + value +
                               " is not a port number (1 to 65535): no connection to the mixer "
                               "is attempted until it is mended"));
    Host().Tick(10000);
    Host().Tick(10000);
    EXPECT_FALSE(mixer_.WaitForConnection(50)) << "connected";
  }
  // The good port: connected at the first attempt, nothing said.
  Start();
  EXPECT_TRUE(Host().LinesWith("IP_Port").empty());
  EXPECT_TRUE(mixer_.WaitForConnection(10000));
}

// ------------------------------------------------------- start-up gives up

struct GiveUpCase {
  const char* argument;  // nullptr: none
  bool csiClient;
  int status;
  const char* expected;  // on standard error (the recording host's message box)
};

// A wrong command line ends with status 2, a workstation not ready for the
// driver with status 0; either way the box says what to do.
TEST_F(DriverDeathTest, StartUpSaysWhyAndWhatToDoAndEndsWithItsStatus) {
  const char* device =
      "\"Message\", plain: The device Id required as a command line parameter is either "
      "missing or invalid. Please correct this before restarting the application\n"
      "Usage: zelvanor <device number>, a number from 1 to 999 ";
  const GiveUpCase cases[] = {
      {nullptr, true, 2, device},
      {"0", true, 2, device},
      {"1000", true, 2, device},
      {"abc", true, 2, device},
      {"--verbose", true, 2, device},
      {"4294967297", true, 2, device},  // never wrapped onto device 1
      {"-4294967295", true, 2, device},
      {"990", false, 0,
       "\"! Error !\", fault: !Error! - Unable to initialise client connection to CSI\n"
       "The CSI client must be running on this workstation before the driver is started"},
  };
  for (const GiveUpCase& c : cases) {
    SCOPED_TRACE(c.argument ? c.argument : "no argument");
    if (!c.csiClient) csi_.reset();
    EXPECT_EXIT(StartWithArgument(c.argument), ::testing::ExitedWithCode(c.status), c.expected);
  }
}

// ------------------------------------------------- one driver per device

// The first driver runs in this test's process; the child of the death test,
// a new process of this program that runs the test again, finds its device
// here and starts only the second one.
const char FIRST_DEVICE_VARIABLE[] = "ZV_TEST_FIRST_DRIVER_DEVICE";

// A second driver for a device on the workstation says so and goes before it
// touches anything the first one owns; the first runs on, and a driver for
// another device starts beside it.
TEST_F(DriverDeathTest, ASecondDriverForADeviceSaysSoAndLeavesTheFirstAlone) {
  const char* inherited = getenv(FIRST_DEVICE_VARIABLE);
  const int device = inherited != nullptr && inherited[0] != '\0' ? atoi(inherited) : 0;
  if (device == 0) {
    Start();
    ASSERT_TRUE(ConnectMixer());
    setenv(FIRST_DEVICE_VARIABLE, std::to_string(device_).c_str(), 1);
  }
  const std::string first = std::to_string(device != 0 ? device : device_);
  const std::string said =
      "zelvanor: a driver for device " + first + " is already running on this workstation; "
      "this one exits\nmessage box \"Zelvanor - !Error!\", fault: !Error! - A driver for "
      "device " + first + " is already running on this workstation\nOnly one driver per device "
      "may run on a workstation: use the one that is running, or close it before starting "
      "this one again";
  EXPECT_EXIT(StartWithArgument(first.c_str()), ::testing::ExitedWithCode(3), said);
  unsetenv(FIRST_DEVICE_VARIABLE);

  // The second never reached the mixer that the device's settings name; the
  // first still publishes what the mixer says.
  EXPECT_FALSE(mixer_.Waiting()) << "a second connection";
  const size_t shown = Host().lines.size();
  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true)));
  ASSERT_TRUE(Host().Pump([&] { return driver_->Counters().mixerRx == 1; }));
  EXPECT_EQ(Slot(5), "1");
  EXPECT_TRUE(Host().LinesWith("!Error!", shown).empty());

  int otherDevice = device_ + 1;
  while (!ReadDeviceKey(otherDevice, "IP_Port").empty()) ++otherDevice;
  recordinghost otherHost;
  cdriver other(otherHost, otherHost);
  other.Start(std::to_string(otherDevice).c_str());
  EXPECT_TRUE(otherHost.HasLine("Ready"));
  EXPECT_TRUE(otherHost.boxes.empty());
}

#ifndef _WIN32
// A lock file that cannot be made (here a folder in its place) keeps no
// driver from running: it is said, after the switches as other faults of
// the settings are, and the driver runs without it.
TEST_F(DriverTest, ALockFileThatCannotBeMadeIsSaidAndTheDriverRunsOn) {
  const int device = 950;  // no other test's
  char name[64];
  snprintf(name, sizeof name, "%s-device-%03d", DRIVER_NAME, device);
  const std::string where = port::InstanceLock(name).Where();
  MakeNativeFolders(where);
  StartOn(device, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(mixer_.Port())}});
  const std::vector<std::string> said = Host().LinesWith(
      "!Error! - The lock that keeps a second driver for device 950 off this workstation "
      "cannot be taken (cannot open " + where + ": ");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("): this driver runs without it"), std::string::npos) << said[0];
  ASSERT_GE(Host().lines.size(), 5u);
  EXPECT_EQ(Host().lines[Host().lines.size() - 4], said[0]);
  EXPECT_TRUE(Host().HasLine("Ready"));
  EXPECT_TRUE(Host().boxes.empty());
  StopDriver();
  rmdir(where.c_str());
}
#endif

}  // namespace
