// The real driver when the disk lets it down: a Colledia installation whose
// data folder does not exist yet, a slot data file in a read-only folder, and
// a log folder on a file system that is full. The read-only folder and the
// full file system are mounts made in a mount namespace of the test's own
// (the driver and its peers inherit it); without one the test skips.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
const size_t DATA_FILE_SIZE = 4096u * 256u;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void MakeFolders(const std::string& path) { RunCommand("mkdir -p '" + path + "'"); }

// The text of the dated log files in `folder`, in name order.
std::string LogFilesText(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".LOG") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& n : names) text += ReadWholeFile(folder + "/" + n);
  return text;
}

std::string Record(const std::string& file, int slot) {
  if (file.size() < static_cast<size_t>(slot) * 256) return "<short file>";
  return std::string(file.c_str() + (slot - 1) * 256);
}

// A Colledia installation c:\cc/site1/ (its config folder only) with the
// settings of device 1; returns its native folder.
std::string MakeColledia(DriverRig& rig, const std::map<std::string, std::string>& keys) {
  rig.SetEnv("CC_ROOT", "c:\\cc");
  rig.SetEnv("CC_SYSTEM", "site1");
  std::string system = rig.DriveC("cc/site1");
  MakeFolders(system + "/config/system");
  std::string text = "[zelvanor]\r\n";
  for (const auto& kv : keys) text += kv.first + "=" + kv.second + "\r\n";
  WriteBytes(system + "/config/system/DEV_001.INI", text);
  return system;
}

// This process, and every program it starts from now on, in a mount
// namespace of its own whose mounts reach nobody else. "" when entered, else
// why not.
std::string EnterMountNamespace() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
  } else {
    // (Only while the process has a single thread: before any rig starts.)
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("unshare(CLONE_NEWUSER|CLONE_NEWNS): ") + strerror(errno);
    WriteBytes("/proc/self/setgroups", "deny");
    WriteBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making / private: ") + strerror(errno);
  return "";
}

// A mount of the test's, detached when the test ends (before the rig
// removes its folder).
class Mount {
 public:
  ~Mount() {
    if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  // `folder` again, read-only. "" when done, else why not.
  std::string ReadOnlyBind(const std::string& folder) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "bind mount: " + std::string(strerror(errno));
    path_ = folder;
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return "read-only remount: " + std::string(strerror(errno));
    return "";
  }
  // A small tmpfs on `folder` holding the folder `keep` and a file that
  // fills everything else.
  std::string FullTmpfs(const std::string& folder, const std::string& keep) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
      return "tmpfs: " + std::string(strerror(errno));
    path_ = folder;
    MakeFolders(folder + "/" + keep);
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return "filler: " + std::string(strerror(errno));
    char block[4096];
    memset(block, 'f', sizeof block);
    while (write(fd, block, sizeof block) > 0) {
    }
    while (write(fd, block, 1) > 0) {
    }
    int error = errno;
    close(fd);
    if (error != ENOSPC) return "filling the tmpfs ended with " + std::string(strerror(error));
    return "";
  }

 private:
  std::string path_;
};

class StoreFaultsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }

  // The stand-in and the driver of device 1, connected to the rig's mixer.
  void StartDriver(DriverRig& rig, int index = 0) {
    ASSERT_TRUE(rig.StartStandin());
    ASSERT_TRUE(rig.StartReadyDriver(1)) << "the driver's window did not show";
    ASSERT_TRUE(rig.Mixer().WaitCount("client connected", index + 1, WAIT_MS))
        << "the driver did not connect to the mixer";
  }
};

std::map<std::string, std::string> MixerKeys(DriverRig& rig, bool logging) {
  std::map<std::string, std::string> keys = {{"IP_Address", "127.0.0.1"},
                                             {"IP_Port", std::to_string(rig.MixerPort())}};
  if (logging) {
    // Logging needs diagnostics on (switching them off switches it off).
    keys["DebugMode"] = "1";
    keys["LoggingMode"] = "1";
  }
  return keys;
}

TEST_F(StoreFaultsE2e, ACollediaInstallationGetsItsDataFolderAndKeepsTheValuesOverARestart) {
  DriverRig rig("nodatafolder");
  ASSERT_TRUE(rig.StartMixer());
  std::string system = MakeColledia(rig, MixerKeys(rig, true));
  ASSERT_FALSE(FileExists(system + "/data"));
  StartDriver(rig);

  EXPECT_EQ(ReadWholeFile(system + "/data/dev_001.dat").size(), DATA_FILE_SIZE);
  std::string logs = system + "/logs/zelvanor/zelvanor_001";
  EXPECT_TRUE(WaitFor(
      [&] { return LogFilesText(logs).find("Data folder created : c:\\cc/site1/data") !=
                   std::string::npos; },
      WAIT_MS))
      << LogFilesText(logs);
  EXPECT_EQ(LogFilesText(logs).find("!Error!"), std::string::npos) << LogFilesText(logs);

  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  rig.Command("IW 1 'on air' 300 3");
  int mixerFrom = rig.Mixer().LineCount();
  rig.Command("close");
  ASSERT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  ASSERT_TRUE(rig.Mixer().WaitLine("client gone", WAIT_MS, mixerFrom) >= 0);

  // Second start: the values of the first are there, so only a change goes
  // out. The mixer's lines are counted from here: the first run's say
  // nothing of this driver's connection.
  from = rig.Standin().LineCount();
  mixerFrom = rig.Mixer().LineCount();
  int second = rig.StartDriver({"1"});
  ASSERT_FALSE(rig.WaitMainWindow(second, 1).empty());
  ASSERT_TRUE(rig.Mixer().WaitLine("client connected", WAIT_MS, mixerFrom) >= 0);
  rig.MixerScript("stb class=1 source=4 on");
  rig.MixerScript("stb class=1 source=4 off");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 005 '0'", WAIT_MS, from), 0);
  int poll = rig.Command("IP 1 300 300 4");
  EXPECT_EQ(rig.Answers(poll),
            (std::vector<std::string>{"2187 param=4 bit15 IR 001 300 'on air'"}));
  EXPECT_EQ(rig.StandinLines("2187 param=0 ", from),
            (std::vector<std::string>{"2187 param=0 IR 001 005 '0'"}));
  rig.Command("close");
  EXPECT_EQ(rig.Driver(second).WaitExit(WAIT_MS), 0);
}

TEST_F(StoreFaultsE2e, AReadOnlyDataFolderKeepsTheSlotsInMemoryAndSaysSo) {
  std::string why = EnterMountNamespace();
  if (!why.empty()) GTEST_SKIP() << "no mount namespace: " << why;
  DriverRig rig("readonly");
  ASSERT_TRUE(rig.StartMixer());
  std::string system = MakeColledia(rig, MixerKeys(rig, true));

  // What an earlier run left: source 4 on air, an info write in slot 300.
  std::string data = system + "/data";
  MakeFolders(data);
  std::string before(DATA_FILE_SIZE, '\0');
  for (int slot = 1; slot <= 120; ++slot) before[(slot - 1) * 256] = slot == 5 ? '1' : '0';
  memcpy(&before[299 * 256], "on air", 6);
  WriteBytes(data + "/dev_001.dat", before);
  Mount readOnly;
  why = readOnly.ReadOnlyBind(data);
  if (!why.empty()) GTEST_SKIP() << "no read-only mount: " << why;
  ASSERT_LT(open((data + "/probe").c_str(), O_WRONLY | O_CREAT, 0600), 0) << "still writable";

  StartDriver(rig);
  std::string logs = system + "/logs/zelvanor/zelvanor_001";
  const std::string refused =
      "!Error! - Slot data file c:\\cc/site1/data\\dev_001.dat cannot be opened: Read-only file "
      "system";
  EXPECT_TRUE(WaitFor([&] { return LogFilesText(logs).find(refused) != std::string::npos; },
                      WAIT_MS))
      << LogFilesText(logs);
  EXPECT_NE(LogFilesText(logs).find("kept in memory only"), std::string::npos);

  // The values the file holds are served...
  int poll = rig.Command("IP 1 300 300 4");
  EXPECT_EQ(rig.Answers(poll),
            (std::vector<std::string>{"2187 param=4 bit15 IR 001 300 'on air'"}));

  // ...only changes go out...
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=6 on");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 007 '1'", WAIT_MS, from), 0);
  rig.Command("IW 1 'new' 301 3");
  EXPECT_EQ(rig.StandinLines("2187 param=0 ", from),
            (std::vector<std::string>{"2187 param=0 IR 001 005 '0'",
                                      "2187 param=0 IR 001 007 '1'",
                                      "2187 param=0 IR 001 301 'new'"}));

  // ...and polls answer what was published.
  poll = rig.Command("IP 1 5 7 4");
  EXPECT_EQ(rig.Answers(poll), (std::vector<std::string>{"2187 param=4 IR 001 005 '0'",
                                                          "2187 param=4 IR 001 006 '0'",
                                                          "2187 param=4 bit15 IR 001 007 '1'"}));
  poll = rig.Command("IP 1 301 301 4");
  EXPECT_EQ(rig.Answers(poll), (std::vector<std::string>{"2187 param=4 bit15 IR 001 301 'new'"}));

  EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
  EXPECT_TRUE(ReadWholeFile(data + "/dev_001.dat") == before) << "the read-only file changed";
}

TEST_F(StoreFaultsE2e, AFullLogFileSystemIsSaidAndLosesNoSlotValue) {
  std::string why = EnterMountNamespace();
  if (!why.empty()) GTEST_SKIP() << "no mount namespace: " << why;
  DriverRig rig("fulllog");
  ASSERT_TRUE(rig.StartMixer());
  rig.WriteDeviceIni(1, MixerKeys(rig, true));
  std::string logs = rig.DriveC("bncslogs");
  MakeFolders(logs);
  Mount full;
  why = full.FullTmpfs(logs, "zelvanor/zelvanor_001");
  if (!why.empty()) GTEST_SKIP() << "no full tmpfs: " << why;

  StartDriver(rig);
  // The log cannot say it, so the line goes to the debugger output too.
  const std::string said =
      "!Error! - The log c:\\bncslogs\\zelvanor\\zelvanor_001 cannot be written: No space left on "
      "device";
  EXPECT_TRUE(WaitFor([&] { return rig.DriverStderr().find(said) != std::string::npos; }, WAIT_MS))
      << rig.DriverStderr();

  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  std::string file = ReadWholeFile(rig.DriveC("windows/dev_001.dat"));
  EXPECT_EQ(file.size(), DATA_FILE_SIZE);
  EXPECT_EQ(Record(file, 5), "1");
  EXPECT_EQ(Record(file, 6), "0");
  int poll = rig.Command("IP 1 5 5 4");
  EXPECT_EQ(rig.Answers(poll), (std::vector<std::string>{"2187 param=4 bit15 IR 001 005 '1'"}));
  EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
  size_t saidTimes = 0;
  for (size_t at = 0; (at = rig.DriverStderr().find(said, at)) != std::string::npos; ++at)
    ++saidTimes;
  EXPECT_EQ(saidTimes, 1u) << "said once, not for every line";

  // Room again: the log takes lines again.
  ASSERT_EQ(unlink((logs + "/filler").c_str()), 0);
  rig.MixerScript("stb class=1 source=4 off");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 005 '0'", WAIT_MS, from), 0);
  std::string folder = logs + "/zelvanor/zelvanor_001";
  EXPECT_TRUE(WaitFor(
      [&] {
        return LogFilesText(folder).find("Update : Slot 5 = 1, New = 0") != std::string::npos;
      },
      WAIT_MS))
      << LogFilesText(folder);
  EXPECT_EQ(Record(ReadWholeFile(rig.DriveC("windows/dev_001.dat")), 5), "0");
}

}  // namespace
