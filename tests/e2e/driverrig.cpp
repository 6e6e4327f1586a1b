#include "tests/e2e/driverrig.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#ifndef ZELVANOR_PATH
#error "ZELVANOR_PATH must name the driver program"
#endif
#ifndef MIXER_SIM_PATH
#error "MIXER_SIM_PATH must name the mixer simulator"
#endif
#ifndef CSI_STANDIN_PATH
#error "CSI_STANDIN_PATH must name the CSI client stand-in"
#endif

namespace {

void MakeDirs(const std::string& path) {
  std::string part;
  std::stringstream in(path);
  std::string item;
  if (!path.empty() && path[0] == '/') part = "/";
  while (std::getline(in, item, '/')) {
    if (item.empty()) continue;
    part += item + "/";
    mkdir(part.c_str(), 0700);
  }
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool HaveDisplay() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

DriverRig::DriverRig(const std::string& tag) {
  dir_ = MakeTempDir("e2e-" + tag);
  MakeDirs(dir_ + "/prefix/drive_c/windows");
  MakeDirs(dir_ + "/bus");
  MakeDirs(dir_ + "/home");
  // A BNCS installation with its defaults, whatever the caller's
  // environment says.
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
}

DriverRig::~DriverRig() {
  bool failed = ::testing::Test::HasFailure();
  for (size_t i = 0; i < drivers_.size(); ++i) {
    if (failed) {
      std::string err = DriverStderr(static_cast<int>(i));
      if (err.size() > 3000) err = "..." + err.substr(err.size() - 3000);
      fprintf(stderr, "---- driver %zu standard error (end) ----\n%s\n", i, err.c_str());
    }
    drivers_[i]->Kill();
  }
  if (failed && standin_) {
    std::vector<std::string> lines = standin_->Lines();
    size_t start = lines.size() > 40 ? lines.size() - 40 : 0;
    fprintf(stderr, "---- stand-in output (last %zu lines) ----\n", lines.size() - start);
    for (size_t i = start; i < lines.size(); ++i) fprintf(stderr, "%s\n", lines[i].c_str());
  }
  drivers_.clear();
  if (standin_) standin_->Kill();
  if (mixer_) mixer_->Kill();
  if (!failed && !dir_.empty() && getenv("ZV_E2E_KEEP") == nullptr)
    RunCommand("rm -rf '" + dir_ + "'");
  else if (failed)
    fprintf(stderr, "rig folder kept: %s\n", dir_.c_str());
}

std::map<std::string, std::string> DriverRig::Env() const {
  return {{"ZELVANOR_PREFIX", dir_ + "/prefix"},
          {"ZELVANOR_BUS", dir_ + "/bus"},
          {"HOME", dir_ + "/home"},
          {"XDG_CONFIG_HOME", dir_ + "/home/.config"},
          {"XDG_CACHE_HOME", dir_ + "/home/.cache"},
          {"XDG_DATA_HOME", dir_ + "/home/.local/share"},
          // AddressSanitizer in the sanitized build: report to the driver's
          // standard error file and fail hard.
          {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
          {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"}};
}

std::string DriverRig::DriveC(const std::string& relative) const {
  return dir_ + "/prefix/drive_c/" + relative;
}

void DriverRig::WriteDeviceIni(int device, const std::map<std::string, std::string>& keys) const {
  char name[32];
  snprintf(name, sizeof name, "windows/DEV_%03d.INI", device);
  std::string text = "[zelvanor]\r\n";
  for (const auto& kv : keys) text += kv.first + "=" + kv.second + "\r\n";
  WriteText(DriveC(name), text);
}

void DriverRig::WriteWindowPosition(int x, int y) const {
  WriteText(dir_ + "/home/.zelvanor",
            "ScreenPosX=" + std::to_string(x) + "\nScreenPosY=" + std::to_string(y) + "\n");
}

bool DriverRig::StartMixer(int port, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {MIXER_SIM_PATH, "--local", "--port", std::to_string(port),
                                   "--script", "-", "--keep"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  mixer_.reset(new ChildProcess(argv, Env(), dir_ + "/mixer-sim.err"));
  int at = mixer_->WaitLine("listening on port", 15000);
  if (at < 0) return false;
  mixerPort_ = atoi(mixer_->Lines()[at].c_str() + strlen("listening on port "));
  return mixerPort_ > 0;
}

void DriverRig::StopMixer() {
  if (mixer_) mixer_->Kill();
}

bool DriverRig::StartStandin(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {CSI_STANDIN_PATH};
  argv.insert(argv.end(), extra.begin(), extra.end());
  standin_.reset(new ChildProcess(argv, Env(), dir_ + "/csi-standin.err"));
  return standin_->WaitLine("ready window=", 15000) >= 0;
}

int DriverRig::StartDriver(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZELVANOR_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  int index = static_cast<int>(drivers_.size());
  drivers_.emplace_back(
      new ChildProcess(argv, Env(), dir_ + "/zelvanor-" + std::to_string(index) + ".err", dir_));
  return index;
}

std::string DriverRig::WaitMainWindow(int index, int device, int timeoutMs) {
  // --all: the window must be this process's and carry the title; other
  // tests' drivers share the display. Asked again and again rather than with
  // --sync: xdotool gives up when a window of another program vanishes while
  // it looks through the windows.
  char cmd[512];
  snprintf(cmd, sizeof cmd,
           "xdotool search --all --onlyvisible --pid %d --name '^zelvanor : .* : DEV %d : ' "
           "2>/dev/null | head -n1",
           static_cast<int>(drivers_.at(index)->Pid()), device);
  std::string id;
  WaitFor(
      [&] {
        id = RunCommand(cmd);
        if (!id.empty()) return true;
        usleep(50000);
        return drivers_.at(index)->WaitExit(0) >= 0;  // it ended: stop waiting
      },
      timeoutMs);
  return id;
}

bool DriverRig::StartReadyDriver(int device, std::string* windowId) {
  int index = StartDriver({std::to_string(device)});
  std::string id = WaitMainWindow(index, device);
  if (windowId) *windowId = id;
  return !id.empty();
}

std::string DriverRig::DriverStderr(int index) const {
  return ReadWholeFile(dir_ + "/zelvanor-" + std::to_string(index) + ".err");
}

int DriverRig::Command(const std::string& line, int timeoutMs) {
  int before = standin_->LineCount();
  standin_->Send(line);
  int at = standin_->WaitLine("sent ", timeoutMs, before);
  EXPECT_GE(at, 0) << "the stand-in did not finish sending: " << line;
  return before;
}

std::vector<std::string> DriverRig::StandinLines(const std::string& needle, int from) const {
  std::vector<std::string> all = standin_->Lines(), out;
  for (size_t i = from < 0 ? 0 : from; i < all.size(); ++i)
    if (all[i].find(needle) != std::string::npos) out.push_back(all[i]);
  return out;
}

std::string DriverRig::LogFolder(int device) const {
  char name[64];
  snprintf(name, sizeof name, "bncslogs/zelvanor/zelvanor_%03d", device);
  return DriveC(name);
}

std::string DriverRig::LogText(int device) const {
  std::string folder = LogFolder(device), text;
  DIR* d = opendir(folder.c_str());
  if (!d) return text;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".LOG") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) text += ReadWholeFile(folder + "/" + n);
  return text;
}
