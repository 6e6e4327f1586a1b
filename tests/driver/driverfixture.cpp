/*
 * Provides the fixture's start, stop and link helpers and free helpers for device settings,
 * revertive texts and mixer messages. SetUp writes the workstation into CSI.INI and creates the
 * fake CSI client before any driver exists. Start puts the loopback mixer's address and port ahead
 * of the test's settings, picks a fresh device, writes the settings there and starts a new host
 * and driver with the device number as argument. StopDriver destroys the driver, then removes that
 * device's slot data file from the folder the driver reported in its "Config Path : " line.
 */
#include "tests/driver/driverfixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "bncs/cprofile.h"
#include "driver/driverinfo.h"
#include "mixer/kahunamessages.h"
#include "platform/paths.h"
#include "support/ccallback.h"

namespace {

const char* SECTION = DRIVER_NAME;

// A device no driver of this process or of a death test's parent has been
// started on: every start writes IP_Port into the device's settings.
int FreshDevice() {
  // Remembers devices already handed out in this process, so a device is not given twice even
  // before its driver has written IP_Port.
  static std::set<int> taken;
  for (int device = 101; device < 900; ++device) {
    if (taken.count(device) || !ReadDeviceKey(device, "IP_Port").empty()) continue;
    taken.insert(device);
    return device;
  }
  // Once all 799 devices from 101 to 899 are taken, the test fails but still gets device 999 to
  // run on.
  ADD_FAILURE() << "no fresh device left";
  return 999;
}

}  // namespace

std::string Revertive(int device, int slot, const std::string& text) {
  char buffer[600];
  // Numbers are padded to three digits but not cut: device 7, slot 12 and text "on" give "IR 007
  // 012 'on'", while slot 4096 stays four digits.
  snprintf(buffer, sizeof buffer, "IR %03d %03d '%s'", device, slot, text.c_str());
  return buffer;
}

void WriteDeviceKey(int device, const char* key, const std::string& value) {
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  profile.WriteDeviceString(device, SECTION, key, value.c_str());
}

std::string ReadDeviceKey(int device, const char* key) {
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  // FreshDevice and the tests read an empty result as a key that is absent.
  profile.SetWriteBack(false);
  char value[256] = "";
  profile.ReadDeviceString(device, SECTION, key, value, sizeof value, nullptr);
  return value;
}

std::string NativePath(const std::string& path) { return port::MapPath(path.c_str()); }

std::string ReadFolder(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be listed reads as empty text, like an empty folder.
  if (!port_listdir(folder.c_str(), &names)) return std::string();
  std::string all;
  // Files are joined in listing order with no separator, so tests search the result for a line
  // rather than compare it whole.
  for (const std::string& name : names) all += ReadNativeTextFile(NativePath(folder) + "/" + name);
  return all;
}

std::string Stb(int cls, int super, int source, bool onAir) {
  unsigned char m[kahuna::STB_LENGTH];
  kahuna::BuildStb(m, static_cast<unsigned char>(cls), static_cast<unsigned char>(super), source,
                   onAir);
  // The length is given explicitly, so zero bytes in the message are kept.
  return std::string(reinterpret_cast<const char*>(m), sizeof m);
}

void DriverTest::SetUp() {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  // What the driver opens by a relative name (the capture file while
  // logging is off) lands in the test's own folder.
  ASSERT_EQ(chdir(MakeTestFolder("work").c_str()), 0);
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  // This is written before any driver starts, and the fake client answers announces with the same
  // number.
  profile.WriteProfileString("CSI.INI", "Network", "Workstation",
                             std::to_string(WORKSTATION).c_str());
  csi_.reset(new fakecsi(WORKSTATION));
  ASSERT_NE(mixer_.Port(), 0);
}

void DriverTest::TearDown() { StopDriver(); }

void DriverTest::StopDriver() {
  driver_.reset();
  // The slot data file of each device is a megabyte: gone with its driver.
  const std::vector<std::string> config = host_->LinesWith("Config Path : ");
  // device_ 0 means no driver was started through StartOn, and without a Config Path line the
  // driver never said where its files are; either way nothing is removed.
  if (device_ != 0 && !config.empty()) {
    char name[32];
    snprintf(name, sizeof name, "dev_%03d.dat", device_);
    // The name follows the reported path directly, so the path must end in its separator; device 5
    // gives dev_005.dat.
    port_remove((config[0].substr(strlen("Config Path : ")) + name).c_str());
  }
  // A second call, as TearDown makes after a test's own StopDriver, then removes nothing.
  device_ = 0;
}

void DriverTest::StartWithArgument(const char* argument) {
  driver_.reset();
  host_.reset(new recordinghost());
  driver_.reset(new cdriver(*host_, *host_));
  driver_->Start(argument);
}

void DriverTest::StartOn(int device, const Settings& settings) {
  // Any previous driver is stopped first, so its data file goes before device_ changes.
  StopDriver();
  device_ = device;
  for (const auto& setting : settings)
    WriteDeviceKey(device, setting.first.c_str(), setting.second);
  StartWithArgument(std::to_string(device).c_str());
}

void DriverTest::StartFresh(const Settings& settings) { StartOn(FreshDevice(), settings); }

void DriverTest::Start(const Settings& settings) {
  // The test's settings are written after these, so a test's own IP_Address or IP_Port overwrites
  // the default.
  Settings all = {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(mixer_.Port())}};
  all.insert(all.end(), settings.begin(), settings.end());
  StartFresh(all);
}

// cdriver takes the library parts' events through a private base: the
// cast reaches it as the parts do.
ccallback* DriverTest::Events() { return (ccallback*)driver_.get(); }

// For device 101, ForDevice("IP", "1 3 7") gives "IP 101 1 3 7".
std::string DriverTest::ForDevice(const char* verb, const std::string& rest) const {
  return std::string(verb) + " " + std::to_string(device_) + " " + rest;
}

std::string DriverTest::Slot(int slot) {
  const size_t before = csi_->Received().size();
  Command(ForDevice("IP", std::to_string(slot) + " " + std::to_string(slot) + " 0"));
  const std::vector<CsiMessage>& received = csi_->Received();
  // A poll answered by no message or by several returns the marker instead of a slot text.
  if (received.size() != before + 1) return "<no answer>";
  // "IR ddd sss '" and the closing quote.
  const std::string& text = received.back().text;
  const size_t open = text.find('\'');
  // For "IR 101 005 'on'" open is 11 and the length 15, so 15 - 11 - 2 = 2 characters, "on", are
  // returned; a quote inside the text is kept.
  return open == std::string::npos ? text : text.substr(open + 1, text.size() - open - 2);
}

std::string DriverTest::DeviceKey(const char* key) const { return ReadDeviceKey(device_, key); }

bool DriverTest::ConnectMixer() {
  const size_t from = host_->lines.size();
  // Lines are counted only from those added after this call, so an earlier connection's line does
  // not count.
  if (!host_->Pump([&] { return mixer_.Accept(); })) return false;
  return host_->Pump([&] { return CountLines("*** TCP Connected ***", from) > 0; });
}

bool DriverTest::MixerSends(const std::string& bytes) {
  size_t sent = 0;
  return host_->Pump([&] {
    // SendSome may take only part; the rest is offered again on each turn until every byte has
    // gone.
    sent += mixer_.SendSome(bytes.substr(sent));
    return sent == bytes.size();
  });
}

int DriverTest::CountLines(const std::string& line, size_t from) const {
  int n = 0;
  for (size_t i = from; i < host_->lines.size(); ++i)
    if (host_->lines[i] == line) ++n;
  return n;
}

void DriverDeathTest::SetUp() {
#ifdef GTEST_FLAG_SET
  // This style runs the death test's child as a fresh run of the program, which goes through this
  // SetUp and builds its own client, mixer and driver.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#else
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
#endif
  DriverTest::SetUp();
}
