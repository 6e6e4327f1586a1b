// A real driver started as the program starts it (Start with the device
// argument: folders, device settings, switches, CSI client, slot table,
// mixer connection), in the recording host, beside a CSI client in the test
// process (fakecsi) and a mixer on the loopback interface (mixerpeer). Each
// start takes a device nobody has used, so its settings file holds only
// what the test wrote. The workstation is WORKSTATION (in CSI.INI).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/cdriver.h"
#include "tests/common/cwdguard.h"
#include "tests/common/testenv.h"
#include "tests/driver/fakecsi.h"
#include "tests/driver/mixerpeer.h"
#include "tests/driver/recordinghost.h"

class ccallback;

// Device settings: key and value.
typedef std::vector<std::pair<std::string, std::string>> Settings;

class DriverTest : public ::testing::Test {
 protected:
  enum { WORKSTATION = 3 };

  void SetUp() override;
  void TearDown() override;

  // Starts a driver on a fresh device whose settings hold these and nothing
  // else (no mixer address: the defaults).
  void StartFresh(const Settings& settings = {});
  // The same with the mixer's address and port first (the settings may
  // override them).
  void Start(const Settings& settings = {});
  // On a device of the test's choosing, for a death test whose child must
  // find the files of its parent's device.
  void StartOn(int device, const Settings& settings);
  // A new host and driver, started with this command-line argument.
  void StartWithArgument(const char* argument);
  // Shutdown requests reach the driver as events of the library parts; no
  // part raises them through a message of its own.
  ccallback* Events();

  HWND Link() const { return csi_->LastLink(); }
  // A command text through the CSI link, as the CSI client sends it.
  int Command(const std::string& text) { return csi_->SendCommand(Link(), text); }
  // "<verb> <device> <rest>" for this driver's device.
  std::string ForDevice(const char* verb, const std::string& rest) const;
  // The text of one slot, polled through the link (counted like any poll;
  // what the CSI client received is kept).
  std::string Slot(int slot);
  std::string DeviceKey(const char* key) const;

  // Accepts the driver's connection and waits until the driver reports it.
  bool ConnectMixer();
  // Sends bytes as the mixer, turning the driver's loop meanwhile.
  bool MixerSends(const std::string& bytes);
  // Lines the driver has shown from `from` on, equal to `line`.
  int CountLines(const std::string& line, size_t from = 0) const;

  // Stops the driver; its slot data file goes.
  void StopDriver();

  // Each start gets a host of its own; the driver goes before its host.
  recordinghost& Host() { return *host_; }

  CwdGuard cwd_;
  std::unique_ptr<fakecsi> csi_;
  mixerpeer mixer_;
  std::unique_ptr<recordinghost> host_{new recordinghost()};
  std::unique_ptr<cdriver> driver_;
  int device_ = 0;
};

// Death tests run their child as a new process of this program (the only
// way on Windows): it makes its own CSI client, mixer and driver.
class DriverDeathTest : public DriverTest {
 protected:
  void SetUp() override;
};

// "IR %03d %03d '%s'".
std::string Revertive(int device, int slot, const std::string& text);
void WriteDeviceKey(int device, const char* key, const std::string& value);
std::string ReadDeviceKey(int device, const char* key);
// The native form of a path the driver names ("c:\\...").
std::string NativePath(const std::string& path);
// Every file of a native folder, appended (read as text).
std::string ReadFolder(const std::string& folder);
// An STB message (the mixer's programme bank).
std::string Stb(int cls, int super, int source, bool onAir);
