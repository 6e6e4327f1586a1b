// The log and the capture file the switches open: what reaches them, where
// they are, and that they are closed when their switch goes off.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "driver/driverinfo.h"
#include "platform/paths.h"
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

// The name of the daily log of the local day `days` days before today.
std::string DailyLogName(int days) {
  const time_t then = time(nullptr) - static_cast<time_t>(days) * 24 * 60 * 60;
  struct tm local;
#ifdef _WIN32
  localtime_s(&local, &then);
#else
  localtime_r(&then, &local);
#endif
  char name[32];
  strftime(name, sizeof name, "%Y%m%d.LOG", &local);
  return name;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  port_listdir(folder.c_str(), &names);
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// Old daily logs go when the log opens at start, by LogKeepDays or, when
// that is not a number of days, by the default of 31 after saying so once.
// The days either side of each limit are a day apart, so that a midnight
// passing during the test changes nothing. Nothing but the daily logs is
// touched, and the key is not written into the device settings.
TEST_F(DriverTest, OldLogsAreDeletedWhenTheLogOpens) {
  const std::vector<int> ages = {3, 7, 30, 33, 9000};
  const struct Case {
    const char* keepDays;  // null: no key
    std::vector<int> deleted;
    bool reported;
  } cases[] = {
      {nullptr, {33, 9000}, false}, {"5", {7, 30, 33, 9000}, false}, {"0", {}, false},
      {"abc", {33, 9000}, true},    {"-1", {33, 9000}, true},       {"99999", {33, 9000}, true},
  };
  int device = 960;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepDays ? c.keepDays : "no key");
    const std::string folder = LogFolder(++device);
    const std::string native = NativePath(folder);
    for (int age : ages) WriteNativeFile(native + "/" + DailyLogName(age), "old\n");
    const std::vector<std::string> others = {"notes.txt", "20000101-00.LOG", "DEV_001.log",
                                             "20000101.LOG.bak"};
    for (const std::string& other : others) WriteNativeFile(native + "/" + other, "keep\n");

    Settings settings = {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(mixer_.Port())},
                         {"DebugMode", "1"},
                         {"LoggingMode", "1"}};
    if (c.keepDays) settings.push_back({"LogKeepDays", c.keepDays});
    StartOn(device, settings);
    ASSERT_TRUE(Host().HasLine("Ready"));

    const std::vector<std::string> names = FolderNames(folder);
    for (int age : ages) {
      const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), age) != c.deleted.end();
      EXPECT_EQ(Has(names, DailyLogName(age)), !deleted) << age << " days old";
    }
    for (const std::string& other : others) EXPECT_TRUE(Has(names, other)) << other;
    EXPECT_TRUE(Has(names, DailyLogName(0)));

    const std::string bad = std::string("LogKeepDays=") + (c.keepDays ? c.keepDays : "") +
                            " is not a number of days from 0 (keep all) to 3650: 31 used";
    EXPECT_EQ(CountLines(bad), c.reported ? 1 : 0);
    const std::vector<std::string> said = Host().LinesWith(" deleted from " + folder);
    if (c.deleted.empty()) {
      EXPECT_TRUE(said.empty());
    } else {
      const std::string keep = c.keepDays && !c.reported ? c.keepDays : "31";
      EXPECT_EQ(said, std::vector<std::string>{std::to_string(c.deleted.size()) +
                                               " logs older than " + keep +
                                               " days deleted from " + folder});
      EXPECT_NE(ReadFolder(folder).find(said[0] + "\n"), std::string::npos);
    }
    EXPECT_EQ(DeviceKey("LogKeepDays"), c.keepDays ? c.keepDays : "");
  }
}

// Keeps a file from being deleted while it lives: held open on Windows
// (the run time opens files without letting them be deleted); on Linux its
// folder made read-only, or, for root, whom that does not stop, the file
// made immutable where the file system allows it.
class Undeletable {
 public:
  explicit Undeletable(const std::string& native) : native_(native) {
#ifdef _WIN32
    held_ = fopen(native.c_str(), "r");
    ok_ = held_ != nullptr;
#else
    folder_ = native.substr(0, native.rfind('/'));
    if (geteuid() != 0) {
      ok_ = chmod(folder_.c_str(), 0555) == 0;
      return;
    }
    fd_ = open(native.c_str(), O_RDONLY);
    int flags = 0;
    immutable_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
                 (flags |= FS_IMMUTABLE_FL, ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    ok_ = immutable_;
#endif
  }
  ~Undeletable() {
#ifdef _WIN32
    if (held_) fclose(held_);
#else
    if (immutable_) {
      int flags = 0;
      if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
    } else if (geteuid() != 0) {
      chmod(folder_.c_str(), 0755);
    }
    if (fd_ >= 0) close(fd_);
#endif
  }
  bool ok() const { return ok_; }
  // The read-only folder keeps every file in it.
  bool WholeFolder() const {
#ifdef _WIN32
    return false;
#else
    return ok_ && !immutable_;
#endif
  }

 private:
  std::string native_;
  bool ok_ = false;
#ifdef _WIN32
  FILE* held_ = nullptr;
#else
  std::string folder_;
  int fd_ = -1;
  bool immutable_ = false;
#endif
};

// An old log that cannot be deleted is said, the others still go (where the
// test can stop one file alone), and the driver runs on with its log.
TEST_F(DriverTest, AnOldLogThatCannotBeDeletedIsReported) {
  const int device = 970;
  const std::string folder = LogFolder(device);
  const std::string native = NativePath(folder);
  const std::string stuck = DailyLogName(40);
  const std::string gone = DailyLogName(41);
  WriteNativeFile(native + "/" + stuck, "old\n");
  WriteNativeFile(native + "/" + gone, "old\n");
  // Today's log exists already, so that a read-only folder still takes it.
  WriteNativeFile(native + "/" + DailyLogName(0), "");
  bool wholeFolder = false;
  {
    Undeletable guard(native + "/" + stuck);
    if (!guard.ok()) GTEST_SKIP() << "no way to keep a file from being deleted here";
    wholeFolder = guard.WholeFolder();
    StartOn(device, {{"IP_Address", "127.0.0.1"},
                     {"IP_Port", std::to_string(mixer_.Port())},
                     {"DebugMode", "1"},
                     {"LoggingMode", "1"}});
  }
  ASSERT_TRUE(Host().HasLine("Ready"));
  const std::vector<std::string> said =
      Host().LinesWith("!Error! - The old log " + folder + "\\" + stuck + " cannot be deleted: ");
  EXPECT_EQ(said.size(), 1u);
  const std::vector<std::string> names = FolderNames(folder);
  EXPECT_TRUE(Has(names, stuck));
  EXPECT_EQ(Has(names, gone), wholeFolder);
  const std::string log = ReadFolder(folder);
  EXPECT_NE(log.find(said.empty() ? "<none>" : said[0] + "\n"), std::string::npos);
  EXPECT_NE(log.find("Ready\n"), std::string::npos);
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
