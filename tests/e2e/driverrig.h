// One end-to-end set-up: a temporary prefix, bus and home, and the three real
// programs on them: the mixer simulator (script read line by line from its
// standard input), the CSI client stand-in (commands on its standard input,
// one line per received message on its standard output) and the driver
// `zelvanor` under the display the tests run on. Everything waits with a time
// limit. The destructor ends whatever still runs and removes the folder.
//
// Built with ZV_E2E_WINE, the same scenarios drive the Windows programs
// (zelvanor.exe, csi-standin.exe) under Wine, with the mixer simulator native:
// the prefix is then a Wine prefix of the rig's own (its drive_c is drive c:
// as on Linux), the window position lives in its registry, and message boxes
// are found by their caption.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/childprocess.h"

class DriverRig {
 public:
  explicit DriverRig(const std::string& tag);
  ~DriverRig();

  // The environment every program of this rig runs with.
  std::map<std::string, std::string> Env() const;
  // Adds a variable to that environment for the programs started from now on
  // (CC_ROOT and CC_SYSTEM of a Colledia installation, for example).
  void SetEnv(const std::string& name, const std::string& value) { extraEnv_[name] = value; }
  const std::string& Dir() const { return dir_; }
  // A file of drive c: of the prefix, e.g. "windows/DEV_001.INI".
  std::string DriveC(const std::string& relative) const;
  // The Windows directory as the system reports it ("c:\\windows" from the
  // port layer, "C:\\windows" from Wine).
  std::string WindowsDirectory() const;

  // The settings of a device in the config path of a fresh start
  // (c:\windows), section "zelvanor", CRLF lines as the driver writes them.
  void WriteDeviceIni(int device, const std::map<std::string, std::string>& keys) const;
#ifdef ZV_E2E_WINE
  // A value of the prefix's registry, set with Wine's reg (HKCU\...).
  void SetRegistryDword(const std::string& key, const std::string& name, long value) const;
#endif
  // The stored window position (the GUI library's per-user store).
  void WriteWindowPosition(int x, int y) const;
  // What that store holds, as "ScreenPosX=<x>\nScreenPosY=<y>\n" (only the
  // names present); "" when the driver stored nothing.
  std::string StoredWindowPosition() const;

  // Mixer simulator on `port` (0: any free port) with `--script -`; returns
  // false when it does not listen within the time limit. localOnly false:
  // it accepts on every address of the machine, not only 127.0.0.1.
  bool StartMixer(int port = 0, const std::vector<std::string>& extra = {}, bool localOnly = true);
  ChildProcess& Mixer() { return *mixer_; }
  int MixerPort() const { return mixerPort_; }
  void MixerScript(const std::string& line) { mixer_->Send(line); }
  void StopMixer();

  bool StartStandin(const std::vector<std::string>& extra = {});
#ifdef ZV_E2E_WINE
  // The stand-in built for 32-bit Windows, under Wine's 32-bit loader beside
  // the 64-bit driver (WoW64). Why it cannot run, or "" when it can: the
  // caller skips with that line.
  static std::string Standin32Missing();
  bool StartStandin32();
#endif
  ChildProcess& Standin() { return *standin_; }

  // Starts `zelvanor <args...>` in the rig's folder (its working
  // directory); its standard error goes to a file of the rig. The returned index is the driver's number in this rig.
  int StartDriver(const std::vector<std::string>& args);
  ChildProcess& Driver(int index = 0) { return *drivers_.at(index); }
  // Waits until the driver's main window shows with a title that contains
  // "DEV <device> :" (the end of start-up: commands are handled from then
  // on); returns the X window id or "".
  std::string WaitMainWindow(int index, int device, int timeoutMs = 30000);
  // Starts the driver for `device` and waits for its window.
  bool StartReadyDriver(int device, std::string* windowId = nullptr);
  std::string DriverStderr(int index = 0) const;

  // Sends a command line to the stand-in and waits until it reports the send
  // as done ("sent ..."); returns the index of the first line after the
  // command's output began (the stand-in's line count before the command).
  int Command(const std::string& line, int timeoutMs = 20000);
  // Lines of the stand-in from `from` on that contain `needle`.
  std::vector<std::string> StandinLines(const std::string& needle, int from = 0) const;
  // The revertives (2187, 2188) the stand-in printed from line `from` on: the
  // answers of a poll or query, and published changes.
  std::vector<std::string> Answers(int from) const;

  // The text of every log file of device `device` (logging folder of a BNCS
  // installation), concatenated; "" when there is none.
  std::string LogText(int device) const;
  std::string LogFolder(int device) const;

 private:
  // The program line for one of the programs under test (Wine in front of a
  // Windows program).
  std::vector<std::string> ProgramLine(const char* program) const;
#ifdef ZV_E2E_WINE
  // Runs Wine's reg with `args` in the rig's prefix; its standard output.
  std::string Reg(const std::string& args) const;
#endif

  std::string dir_;
  std::map<std::string, std::string> extraEnv_;
  std::unique_ptr<ChildProcess> mixer_;
  int mixerPort_ = -1;
  std::unique_ptr<ChildProcess> standin_;
  std::vector<std::unique_ptr<ChildProcess>> drivers_;
};

std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
// Whether the tests have a display to put the driver on.
bool HaveDisplay();
// How often needle occurs in text (a log, a captured output).
size_t CountOf(const std::string& text, const std::string& needle);
// Slot -> text of the revertives of device 1 that `prefix` starts (e.g.
// "2187 param=0 " for published changes), the last one of each slot winning.
std::map<int, std::string> LastValues(const std::vector<std::string>& lines,
                                      const std::string& prefix);
// "slot 120: '1' where the mixer says '0'" for every source slot that differs.
std::string Mismatches(const std::map<int, std::string>& mixer,
                       const std::map<int, std::string>& driver);
