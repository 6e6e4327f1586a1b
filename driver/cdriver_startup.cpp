// Start-up and shutdown: the device number, the folders and their write
// tests, the parts in a fixed order, the device settings and switches, the
// CSI client and the mixer; and Shutdown, the one way out.
#include <cstdio>
#include <cstdlib>

#include "bncs/cconfig.h"
#include "bncs/ccsilink.h"
#include "bncs/cprofile.h"
#include "driver/cdriver.h"
#include "driver/cdriverloop.h"
#include "driver/ctallylatency.h"
#include "driver/driverinfo.h"
#include "mixer/ctcp.h"
#include "platform/instancelock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "support/clogfile.h"
#include "support/clogretention.h"
#include "support/ctokenizer.h"
#include "support/diagnostics.h"
#include "support/textutil.h"
#include "tsl/ctsloutput.h"

namespace {

const char* SECTION = DRIVER_NAME;

// Every path out of the program ends here, with status 0 unless the
// command line was wrong or the device has a driver already. Open C streams
// (the slot data file among them) are written out by exit.
[[noreturn]] void EndProcess(int status = 0) {
  fflush(nullptr);
  port::CloseBus();
  exit(status);
}

}  // namespace

cdriver::cdriver(cdriverloop& loop, cdriverview& view)
    : loop_(loop), view_(&view), sinkGuard_{this}, engine_(new ctallyengine()),
      latency_(new ctallylatency()), mixerPort_(0), closeError_(0), closeLineNext_(false),
      workstation_(0), logging_(false),
      logKeepDays_(clogretention::DEFAULT_KEEP_DAYS), capture_(false), ready_(false),
      systemType_(0) {
  mixerAddress_[0] = '\0';
  systemPath_[0] = '\0';
  configFolder_[0] = '\0';
  // What is meant for the user, whoever says it (the engine, the library
  // parts, the driver), reaches the log and the view through here.
  InstallUserLineSink();
  ConnectEngine();
}

cdriver::~cdriver() = default;

cdriver::UserSinkGuard::~UserSinkGuard() { ClearDiagUserSink(owner); }

void cdriver::Start(const char* deviceArgument) {
  ReadDeviceNumber(deviceArgument);
  // Before anything the driver of this device already running owns: the
  // CSI client, the slot file, the mixer, the log.
  TakeDeviceLock();
  FindFolders();
  engine_->CreateMixerParts();
  ReadProfileSettings();
  // Reported after the switches, so that a log opened from the device
  // settings has these lines too.
  ReportBadMixerPort();
  ReportBadLogKeepDays();
  ReportDeviceLockFault();
  engine_->CreateQueue();
  ReadQueueDrain();
  ReadTslSettings();
  if (!ConnectCsi()) {
    if (view_)
      view_->ShowMessageBox("!Error! - Unable to initialise client connection to CSI\n"
                            "The CSI client must be running on this workstation before the "
                            "driver is started: start it, then start the driver again.",
                            "! Error !", true);
    Shutdown();
  }
  csiLink_->RegisterDevice(engine_->DeviceNumber());
  OpenSlotTable();
  StartTslOutput();
  CreateTransport();
  Reconnect();  // the first attempt, made as the retry timer makes the others
  SetTxRxMode(ctallyengine::TXRX_TXRX);
  ready_ = true;
  Say("Ready");
  SetConnection(0);
  StartTicks();
}

void cdriver::ReadDeviceNumber(const char* argument) {
  // A number beyond int is held at its ends, never wrapped onto a valid
  // device.
  int device = argument ? ctokenizer::ReadNumber(argument) : 0;
  if (device < 1 || device > 999)
    Fail("The device Id required as a command line parameter is either missing or invalid. "
         "Please correct this before restarting the application\n"
         "Usage: " DRIVER_NAME " <device number>, a number from 1 to 999 (for example: "
         DRIVER_NAME " 7)",
         "Message", false, 2);
  engine_->SetDeviceNumber(device);
}

// A second driver for a device would answer the CSI client beside the first
// and write the same slot file: the second one goes, saying so.
void cdriver::TakeDeviceLock() {
  const int device = engine_->DeviceNumber();
  char name[64];
  FormatText(name, sizeof name, "%s-device-%03d", DRIVER_NAME, device);
  deviceLock_.reset(new port::InstanceLock(name));
  const port::InstanceLock::Result result = deviceLock_->Take();
  if (result == port::InstanceLock::FAILED) deviceLockFault_ = deviceLock_->Error();
  if (result != port::InstanceLock::HELD) return;
  fprintf(stderr, DRIVER_NAME ": a driver for device %d is already running on this "
          "workstation; this one exits\n", device);
  char text[320];
  FormatText(text, sizeof text,
             "!Error! - A driver for device %d is already running on this workstation\n"
             "Only one driver per device may run on a workstation: use the one that is "
             "running, or close it before starting this one again.",
             device);
  Fail(text, "Zelvanor - !Error!", true, 3);
}

// Said after the switches, so that a log opened from the device settings
// has the line too.
void cdriver::ReportDeviceLockFault() {
  if (deviceLockFault_.empty()) return;
  Say("!Error! - The lock that keeps a second driver for device %d off this workstation "
      "cannot be taken (%s): this driver runs without it",
      static_cast<int>(engine_->DeviceNumber()), deviceLockFault_.c_str());
}

// System path and config path of the installation, their write tests, and
// the config and log folders.
void cdriver::FindFolders() {
  std::unique_ptr<cconfig> config(new cconfig("CC_ROOT", "CC_SYSTEM"));
  systemType_ = config->GetSystemType();
  config->GetSystemPath(systemPath_, sizeof systemPath_);
  Say("System Path : %s", systemPath_);
  RequireWriteAccess("System", systemPath_);
  char configPath[PATH_SIZE];
  config->GetConfigPath(configPath, sizeof configPath);
  RequireWriteAccess("Config", configPath);

  if (systemType_ == ZV_SYSTEM_COLLEDIA)
    FormatText(configFolder_, sizeof configFolder_, "%sconfig\\", systemPath_);
  else
    FormatText(configFolder_, sizeof configFolder_, "%s", configPath);
  Say("Config Path : %s", configFolder_);
  port_mkdir(configFolder_);  // only the last level; an existing folder is fine

  char logFolder[PATH_SIZE];
  FormatText(logFolder, sizeof logFolder, "%slogs\\%s", systemPath_, DRIVER_NAME);
  port_mkdir(logFolder);
}

// A file is made and removed again in the folder; one that cannot be is
// said and ends the start-up.
void cdriver::RequireWriteAccess(const char* which, const char* folder) {
  char name[PATH_SIZE + 16];
  FormatText(name, sizeof name, "%sabcdefgh.123", folder);
  FILE* file = port_fopen(name, "w");
  if (file) {
    fclose(file);
    port_remove(name);
    return;
  }
  char text[PATH_SIZE + 160];
  FormatText(text, sizeof text,
             "!Error! - The %s Path '%s' is not accessible.\nPlease ensure that the path "
             "exists, then restart the application",
             which, folder);
  Fail(text, "Zelvanor - !Error!", true);
}

void cdriver::ReadProfileSettings() {
  profile_.reset(new cprofile("CC_ROOT", "CC_SYSTEM"));
  const int32_t device = engine_->DeviceNumber();
  workstation_ = profile_->ReadProfileInt("CSI.INI", "Network", "Workstation", nullptr, 0, 0);

  char address[256] = "";
  profile_->ReadDeviceString(device, SECTION, "IP_Address", address, sizeof address, "0.0.0.0");
  // The address field holds 20 characters; a longer setting is cut.
  CopyText(mixerAddress_, sizeof mixerAddress_, address);
  mixerPort_ = profile_->ReadDeviceInt(device, SECTION, "IP_Port", nullptr, 0, 50009);

  char text[256] = "";
  int32_t diagnostics =
      profile_->ReadDeviceString(device, SECTION, "DebugMode", text, sizeof text, "0");
  int32_t logging =
      profile_->ReadDeviceString(device, SECTION, "LoggingMode", text, sizeof text, "0");
  int32_t capture =
      profile_->ReadDeviceString(device, SECTION, "CaptureMode", text, sizeof text, "0");
  int32_t meBanks =
      profile_->ReadDeviceString(device, SECTION, "EnableMEbanks", text, sizeof text, "0");
  // Before the switches: the log they open deletes the old ones at once.
  ReadLogKeepDays();
  ApplySwitches(diagnostics, logging, capture, meBanks);
}

// Each switch is applied in turn, logging with what is left of it once
// diagnostics are: switching diagnostics off also switches logging off, so a
// profile with logging on and diagnostics off ends with logging off.
void cdriver::ApplySwitches(int32_t diagnostics, int32_t logging, int32_t capture,
                            int32_t meBanks) {
  logging_ = logging != 0;
  SetDiagnosticMode(diagnostics);
  SetLoggingMode(logging_ ? 1 : 0);
  SetCaptureMode(capture);
  SetMEBankMode(meBanks);
}

// The text is shown as written: the number read from it is held within int,
// so it may differ from the text.
void cdriver::ReportBadMixerPort() {
  if (MixerPortValid()) return;
  char text[64] = "";
  profile_->ReadDeviceString(engine_->DeviceNumber(), SECTION, "IP_Port", text, sizeof text,
                             nullptr);
  Say("!Error! - IP_Port=%s is not a port number (1 to 65535): no connection to the mixer "
      "is attempted until it is mended",
      text);
}

// How many days the dated logs are kept. Like QueueDrain, the key is not
// written back: device files stay as they were and get the default.
void cdriver::ReadLogKeepDays() {
  char value[256] = "";
  profile_->ReadDeviceString(engine_->DeviceNumber(), SECTION, "LogKeepDays", value,
                             sizeof value, nullptr);
  int days = clogretention::DEFAULT_KEEP_DAYS;
  clogretention::ParseKeepDays(value, &days);
  logKeepDays_ = days;
}

// Said after the switches, so that a log opened from the device settings
// has the line too.
void cdriver::ReportBadLogKeepDays() {
  char value[256] = "";
  profile_->ReadDeviceString(engine_->DeviceNumber(), SECTION, "LogKeepDays", value,
                             sizeof value, nullptr);
  int days = 0;
  if (clogretention::ParseKeepDays(value, &days)) return;
  Say("LogKeepDays=%s is not a number of days from 0 (keep all) to %d: %d used",
      value, static_cast<int>(clogretention::MAX_KEEP_DAYS), days);
}

// "immediate" (the default) drains the event queue as soon as transport
// events arrive; "timer" leaves it to the 100 ms tick alone. The key is not
// written back: without it the driver drains at once, and device files stay
// as they were.
void cdriver::ReadQueueDrain() {
  char value[256] = "";
  profile_->ReadDeviceString(engine_->DeviceNumber(), SECTION, "QueueDrain", value, sizeof value,
                             nullptr);
  ctallyengine::DrainMode mode = ctallyengine::DRAIN_IMMEDIATE;
  if (IsWord(value, "timer"))
    mode = ctallyengine::DRAIN_TIMER;
  else if (value[0] != '\0' && !IsWord(value, "immediate"))
    Say("QueueDrain=%s is not immediate or timer: immediate used", value);
  engine_->SetDrainMode(mode);
}

bool cdriver::ConnectCsi() {
  csiLink_.reset(new ccsilink());
  return csiLink_->Connect(this, workstation_);
}

// A Colledia installation keeps its data files in a folder of its own, which
// nothing else creates; elsewhere the file sits in the config folder, made
// (or found) above.
void cdriver::OpenSlotTable() {
  char name[PATH_SIZE + 32];
  char dataFolder[PATH_SIZE + 8] = "";
  if (systemType_ == ZV_SYSTEM_COLLEDIA) {
    FormatText(name, sizeof name, "%sdata\\dev_%03d.dat", systemPath_, engine_->DeviceNumber());
    FormatText(dataFolder, sizeof dataFolder, "%sdata", systemPath_);
  } else {
    FormatText(name, sizeof name, "%sdev_%03d.dat", configFolder_, engine_->DeviceNumber());
  }
  engine_->OpenSlotTable(name, dataFolder);
}

void cdriver::CreateTransport() {
  tcp_.reset(new ctcp());
  tcp_->Init(this, 0, ctcp::TCP_MODE_RAW, 0);
}

// The drain backstop (and all there is with QueueDrain=timer), and the
// reconnect and CSI watch.
void cdriver::StartTicks() {
  loop_.StartTimer(100, [this] { DrainQueue(); });
  loop_.StartTimer(10000, [this] { OnReconnectTick(); });
  loop_.StartTimer(TALLY_TICK_MS, [this] { OnTallyTick(); });
}

void cdriver::Fail(const char* text, const char* caption, bool fault, int status) {
  if (view_) view_->ShowMessageBox(text, caption, fault);
  EndProcess(status);
}

void cdriver::Shutdown() {
  if (view_) view_->Leaving();
  if (csiLink_) csiLink_->Disconnect();
  if (log_) log_->CloseLog();
  if (captureFile_) {
    engine_->SetCaptureFile(nullptr);
    captureFile_.reset();
  }
  ReleaseComponents();
  EndProcess();
}

// The reverse of the members' declaration order, as their destruction would
// go (the process ends without it).
void cdriver::ReleaseComponents() {
  tsl_.reset();
  tcp_.reset();
  csiLink_.reset();
  engine_.reset();
  captureFile_.reset();
  log_.reset();
  profile_.reset();
}

void cdriver::DetachView() { view_ = nullptr; }
