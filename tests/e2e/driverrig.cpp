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

#include "tests/e2e/wineprefix.h"

#ifndef ZELVANOR_PATH
#error "ZELVANOR_PATH must name the driver program"
#endif
#ifndef MIXER_SIM_PATH
#error "MIXER_SIM_PATH must name the mixer simulator"
#endif
#ifndef CSI_STANDIN_PATH
#error "CSI_STANDIN_PATH must name the CSI client stand-in"
#endif
#if defined(ZV_E2E_WINE) && !defined(CSI_STANDIN32_PATH)
#error "CSI_STANDIN32_PATH must name the stand-in built for 32-bit Windows"
#endif
#if defined(ZV_E2E_WINE) && !defined(ZV_WINE_TEMPLATE)
#error "ZV_WINE_TEMPLATE must name the folder of the Wine prefix the rigs copy"
#endif

namespace {

// Creates each prefix of the path in turn, so "/a/b" makes "/a/" then "/a/b/". Empty items from
// doubled or trailing slashes are skipped, and mkdir failures, such as an existing folder, are
// ignored.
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
  // Binary mode keeps the "\r\n" line ends of the INI text exactly as given, and truncation
  // replaces any earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

#ifdef ZV_E2E_WINE
// "    ScreenPosX    REG_DWORD    0x96" -> 150 (-1 when the name is missing).
long RegistryDword(const std::string& query, const std::string& name) {
  // Takes the first "0x" after the name, so "0x96" is read as hex and gives 150.
  size_t at = query.find(name);
  if (at == std::string::npos) return -1;
  size_t hex = query.find("0x", at);
  if (hex == std::string::npos) return -1;
  return strtol(query.c_str() + hex, nullptr, 16);
}

// Quoted for the shell, which would eat the backslashes.
const char* const POSITION_KEY = "HKCU\\Software\\tavrine\\zelvanor";
#endif

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  // True for a folder as well as a file.
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool HaveDisplay() {
  // An empty DISPLAY counts as no display.
  const char* d = getenv("DISPLAY");
  return d && *d;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // The search restarts one character past each hit, so overlapping hits count: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

DriverRig::DriverRig(const std::string& tag) {
  // Under Wine the prefix is copied from the template first; the MakeDirs calls then add
  // drive_c/windows, bus and home wherever they are still absent.
  dir_ = MakeTempDir("e2e-" + tag);
#ifdef ZV_E2E_WINE
  if (!MakeWinePrefix(ZV_WINE_TEMPLATE, dir_ + "/prefix")) ADD_FAILURE() << "no Wine prefix in " << dir_;
#endif
  MakeDirs(dir_ + "/prefix/drive_c/windows");
  MakeDirs(dir_ + "/bus");
  MakeDirs(dir_ + "/home");
  // A BNCS installation with its defaults, whatever the caller's
  // environment says.
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
}

DriverRig::~DriverRig() {
  // Taken before any cleanup, so the diagnostics below are printed only for a test that has
  // already failed.
  bool failed = ::testing::Test::HasFailure();
  for (size_t i = 0; i < drivers_.size(); ++i) {
    if (failed) {
      std::string err = DriverStderr(static_cast<int>(i));
      // Only the last 3000 characters are kept, so the report stays readable.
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
  // The children are killed before the Wine server ends and before the folder is removed, so none
  // keeps files open there.
  drivers_.clear();
  if (standin_) standin_->Kill();
  if (mixer_) mixer_->Kill();
#ifdef ZV_E2E_WINE
  EndWineServer(dir_ + "/prefix");
#endif
  // The folder survives a failure, or any run with ZV_E2E_KEEP set, for inspection.
  if (!failed && !dir_.empty() && getenv("ZV_E2E_KEEP") == nullptr)
    RunCommand("rm -rf '" + dir_ + "'");
  else if (failed)
    fprintf(stderr, "rig folder kept: %s\n", dir_.c_str());
}

std::map<std::string, std::string> DriverRig::Env() const {
#ifdef ZV_E2E_WINE
  // HOME and the XDG folders point into the rig, so no user configuration leaks in; extraEnv_ is
  // applied last and overrides everything else.
  std::map<std::string, std::string> env = WineEnv(dir_ + "/prefix");
  env["HOME"] = dir_ + "/home";
  env["XDG_CONFIG_HOME"] = dir_ + "/home/.config";
  env["XDG_CACHE_HOME"] = dir_ + "/home/.cache";
  env["XDG_DATA_HOME"] = dir_ + "/home/.local/share";
  for (const auto& kv : extraEnv_) env[kv.first] = kv.second;
  return env;
#else
  std::map<std::string, std::string> env = {{"ZELVANOR_PREFIX", dir_ + "/prefix"},
          {"ZELVANOR_BUS", dir_ + "/bus"},
          {"HOME", dir_ + "/home"},
          {"XDG_CONFIG_HOME", dir_ + "/home/.config"},
          {"XDG_CACHE_HOME", dir_ + "/home/.cache"},
          {"XDG_DATA_HOME", dir_ + "/home/.local/share"},
          // The sanitizers of the sanitized build, as for the tests
          // themselves: a fault or a leak goes to the program's standard
          // error file and fails it.
          {"ASAN_OPTIONS", ZV_ASAN_OPTIONS},
          {"LSAN_OPTIONS", ZV_LSAN_OPTIONS},
          {"UBSAN_OPTIONS", ZV_UBSAN_OPTIONS}};
  for (const auto& kv : extraEnv_) env[kv.first] = kv.second;
  return env;
#endif
}

std::vector<std::string> DriverRig::ProgramLine(const char* program) const {
#ifdef ZV_E2E_WINE
  // Under Wine every program except the mixer simulator is run through the 64-bit Wine loader; the
  // simulator runs natively.
  if (strcmp(program, MIXER_SIM_PATH) != 0) return {Wine64Loader(), program};
#endif
  return {program};
}

std::string DriverRig::DriveC(const std::string& relative) const {
  return dir_ + "/prefix/drive_c/" + relative;
}

std::string DriverRig::WindowsDirectory() const {
#ifdef ZV_E2E_WINE
  return "C:\\windows";
#else
  return "c:\\windows";
#endif
}

void DriverRig::WriteDeviceIni(int device, const std::map<std::string, std::string>& keys) const {
  char name[32];
  // For example, device 1 gives windows/DEV_001.INI; the keys are written in the map's sorted
  // order under one [zelvanor] section.
  snprintf(name, sizeof name, "windows/DEV_%03d.INI", device);
  std::string text = "[zelvanor]\r\n";
  for (const auto& kv : keys) text += kv.first + "=" + kv.second + "\r\n";
  WriteText(DriveC(name), text);
}

#ifdef ZV_E2E_WINE
std::string DriverRig::Reg(const std::string& args) const {
  // WINEDEBUG=-all and the discarded standard error leave only reg's own output in the returned
  // text.
  return RunCommand("WINEPREFIX='" + dir_ + "/prefix' WINEDEBUG=-all '" + Wine64Loader() +
                    "' reg " + args + " 2>/dev/null");
}

void DriverRig::SetRegistryDword(const std::string& key, const std::string& name, long value) const {
  // /f overwrites an existing value without a prompt.
  Reg("add '" + key + "' /v " + name + " /t REG_DWORD /d " + std::to_string(value) + " /f");
}
#endif

void DriverRig::WriteWindowPosition(int x, int y) const {
#ifdef ZV_E2E_WINE
  SetRegistryDword(POSITION_KEY, "ScreenPosX", x);
  SetRegistryDword(POSITION_KEY, "ScreenPosY", y);
#else
  WriteText(dir_ + "/home/.zelvanor",
            "ScreenPosX=" + std::to_string(x) + "\nScreenPosY=" + std::to_string(y) + "\n");
#endif
}

std::string DriverRig::StoredWindowPosition() const {
  // Both backends are reduced to the same "ScreenPosX=…\nScreenPosY=…\n" shape, so tests compare
  // one form; a value that is absent is left out.
  std::string text;
#ifdef ZV_E2E_WINE
  std::string query = Reg(std::string("query '") + POSITION_KEY + "'");
  for (const char* name : {"ScreenPosX", "ScreenPosY"}) {
    long v = RegistryDword(query, name);
    if (v >= 0) text += std::string(name) + "=" + std::to_string(static_cast<int>(v)) + "\n";
  }
#else
  std::string file = ReadWholeFile(dir_ + "/home/.zelvanor");
  std::stringstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("ScreenPosX=", 0) == 0 || line.rfind("ScreenPosY=", 0) == 0) text += line + "\n";
#endif
  return text;
}

bool DriverRig::StartMixer(int port, const std::vector<std::string>& extra, bool localOnly) {
  std::vector<std::string> argv = ProgramLine(MIXER_SIM_PATH);
  if (localOnly) argv.push_back("--local");
  argv.insert(argv.end(), {"--port", std::to_string(port), "--script", "-", "--keep"});
  argv.insert(argv.end(), extra.begin(), extra.end());
  // The simulator's standard error goes to a file in the rig folder.
  mixer_.reset(new ChildProcess(argv, Env(), dir_ + "/mixer-sim.err"));
  int at = mixer_->WaitLine("listening on port", 15000);
  if (at < 0) return false;
  // The port is taken from the simulator's own "listening on port N" line, not from the argument;
  // a missing line or a non-positive port means failure.
  mixerPort_ = atoi(mixer_->Lines()[at].c_str() + strlen("listening on port "));
  return mixerPort_ > 0;
}

void DriverRig::StopMixer() {
  // The ChildProcess is kept after the kill, so the simulator's lines stay readable.
  if (mixer_) mixer_->Kill();
}

bool DriverRig::StartStandin(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = ProgramLine(CSI_STANDIN_PATH);
  argv.insert(argv.end(), extra.begin(), extra.end());
  standin_.reset(new ChildProcess(argv, Env(), dir_ + "/csi-standin.err"));
  return standin_->WaitLine("ready window=", 15000) >= 0;
}

#ifdef ZV_E2E_WINE
std::string DriverRig::Standin32Missing() {
  if (Wine32Loader().empty())
    return "the 32-bit Wine (wine32:i386) is not installed: the 32-bit CSI client is not tried";
  if (!FileExists(CSI_STANDIN32_PATH))
    return std::string("no 32-bit CSI client stand-in at '") + CSI_STANDIN32_PATH +
           "': build it with scripts/build-standin32.sh";
  return "";
}

bool DriverRig::StartStandin32() {
  std::vector<std::string> argv = {Wine32Loader(), CSI_STANDIN32_PATH};
  standin_.reset(new ChildProcess(argv, Env(), dir_ + "/csi-standin.err"));
  return standin_->WaitLine("ready window=", 15000) >= 0;
}
#endif

int DriverRig::StartDriver(const std::vector<std::string>& args) {
  std::vector<std::string> argv = ProgramLine(ZELVANOR_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  // The index is the driver's position in drivers_ and also names its standard error file,
  // zelvanor-<index>.err.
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
        // WaitExit(0) returns -1 while the driver runs, so the wait ends early once it has exited;
        // the result is then empty.
        return drivers_.at(index)->WaitExit(0) >= 0;  // it ended: stop waiting
      },
      timeoutMs);
  return id;
}

bool DriverRig::StartReadyDriver(int device, std::string* windowId) {
  // The device number is the driver's only argument.
  int index = StartDriver({std::to_string(device)});
  std::string id = WaitMainWindow(index, device);
  if (windowId) *windowId = id;
  return !id.empty();
}

std::string DriverRig::DriverStderr(int index) const {
  return ReadWholeFile(dir_ + "/zelvanor-" + std::to_string(index) + ".err");
}

int DriverRig::Command(const std::string& line, int timeoutMs) {
  // The line count from before the send limits the wait to a "sent " line produced by this
  // command; the same count is returned so the caller can search the output that follows.
  int before = standin_->LineCount();
  standin_->Send(line);
  int at = standin_->WaitLine("sent ", timeoutMs, before);
  // Non-fatal: the test goes on and the count is still returned.
  EXPECT_GE(at, 0) << "the stand-in did not finish sending: " << line;
  return before;
}

std::vector<std::string> DriverRig::StandinLines(const std::string& needle, int from) const {
  std::vector<std::string> all = standin_->Lines(), out;
  // A negative start is treated as 0.
  for (size_t i = from < 0 ? 0 : from; i < all.size(); ++i)
    if (all[i].find(needle) != std::string::npos) out.push_back(all[i]);
  return out;
}

std::vector<std::string> DriverRig::Answers(int from) const {
  std::vector<std::string> out;
  // Keeps only the " IR " lines that begin with "2187 " or "2188 ".
  for (const auto& line : StandinLines(" IR ", from))
    if (line.compare(0, 5, "2187 ") == 0 || line.compare(0, 5, "2188 ") == 0) out.push_back(line);
  return out;
}

std::string DriverRig::LogFolder(int device) const {
  char name[64];
  // Device 1 gives drive_c/bncslogs/zelvanor/zelvanor_001.
  snprintf(name, sizeof name, "bncslogs/zelvanor/zelvanor_%03d", device);
  return DriveC(name);
}

std::string DriverRig::LogText(int device) const {
  std::string folder = LogFolder(device), text;
  DIR* d = opendir(folder.c_str());
  // An absent folder gives an empty text, as before logging has started.
  if (!d) return text;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The ".LOG" match is case-sensitive and needs at least one character before it.
    if (n.size() > 4 && n.substr(n.size() - 4) == ".LOG") names.push_back(n);
  }
  closedir(d);
  // Sorting by name concatenates the files in name order.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) text += ReadWholeFile(folder + "/" + n);
  return text;
}

// Later lines overwrite earlier ones, so each slot ends with its last value: "… IR 001 5 'abc'"
// sets slot 5 to "abc", dropping the closing character after the text.
std::map<int, std::string> LastValues(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
  std::map<int, std::string> values;
  for (const auto& line : lines) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    size_t at = line.find("IR 001 ");
    if (at == std::string::npos) continue;
    int slot = atoi(line.c_str() + at + 7);
    size_t quote = line.find('\'', at);
    // Requires at least one character after the opening quote, so substr always has a valid
    // length.
    if (quote == std::string::npos || line.size() < quote + 2) continue;
    values[slot] = line.substr(quote + 1, line.size() - quote - 2);
  }
  return values;
}

std::string Mismatches(const std::map<int, std::string>& mixer,
                       const std::map<int, std::string>& driver) {
  std::string out;
  // Covers slots 1 to 120; a slot that is absent shows as "(none)", and the result is empty when
  // the two sides agree on every slot.
  for (int slot = 1; slot <= 120; ++slot) {
    auto want = mixer.find(slot), got = driver.find(slot);
    std::string w = want == mixer.end() ? "(none)" : "'" + want->second + "'";
    std::string g = got == driver.end() ? "(none)" : "'" + got->second + "'";
    if (w != g) out += "slot " + std::to_string(slot) + ": " + g + " where the mixer says " + w + "\n";
  }
  return out;
}
