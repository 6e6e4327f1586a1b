// The TxRx mode, set by the control system, and the four switches the user
// toggles (diagnostics, logging, capture, M/E bank processing), which are
// written back to the device settings on every change and restored from
// them at start-up.
#include <cstdio>

#include "bncs/cconfig.h"
#include "bncs/cprofile.h"
#include "driver/cdriver.h"
#include "driver/driverinfo.h"
#include "platform/paths.h"
#include "support/clogfile.h"
#include "support/fileutil.h"
#include "support/textutil.h"

namespace {

// The profile section every setting here is written to and read from is the driver's own name.
const char* SECTION = DRIVER_NAME;

}  // namespace

// The engine gets the mode before the title is built. Any mode other than TXRX_TXRX is shown as
// RxOnly, and the mode is not written to the device settings.
void cdriver::SetTxRxMode(int32_t mode) {
  engine_->SetTxRxMode(mode);
  Say("Address %s", mixerAddress_);
  const char* modeName = mode == ctallyengine::TXRX_TXRX ? "TxRx" : "RxOnly";
  char title[256];
  FormatText(title, sizeof title, "%s : V%s : WS %d : DEV %d : IP %s,%d : %s", DRIVER_NAME,
             DRIVER_VERSION, workstation_, engine_->DeviceNumber(), mixerAddress_, mixerPort_,
             modeName);
  Say("Going %s", modeName);
  if (view_) view_->ShowTitle(title);
}

void cdriver::SetDiagnosticMode(int32_t value) {
  const int32_t device = engine_->DeviceNumber();
  engine_->SetDiagnosticMode(value);
  // Switching on writes the setting before saying so. Switching off also switches logging off if
  // it is on, and that call writes LoggingMode "0" and shows the switches before this method shows
  // them again.
  if (value) {
    if (profile_) profile_->WriteDeviceString(device, SECTION, "DebugMode", "1");
    Say("Diagnostic mode is ON");
  } else {
    Say("Diagnostic mode is OFF");
    if (profile_) profile_->WriteDeviceString(device, SECTION, "DebugMode", "0");
    if (logging_) SetLoggingMode(0);
  }
  if (view_) view_->ShowSwitches(Switches());
}

void cdriver::SetLoggingMode(int32_t value) {
  const int32_t device = engine_->DeviceNumber();
  // Set before either branch, so that Switches() already reports the new state when the view is
  // told.
  logging_ = value != 0;
  if (value) {
    // The system configuration is read only when switching on. A COLLEDIA system logs under its
    // system path; any other system uses a fixed folder. For example, device 7 gives a last folder
    // named `<driver>_007`.
    std::unique_ptr<cconfig> config(new cconfig("CC_ROOT", "CC_SYSTEM"));
    char systemPath[PATH_SIZE];
    config->GetSystemPath(systemPath, sizeof systemPath);
    char folder[PATH_SIZE];
    if (config->GetSystemType() == ZV_SYSTEM_COLLEDIA)
      FormatText(folder, sizeof folder, "%slogs\\%s\\%s_%03d", systemPath, DRIVER_NAME,
                 DRIVER_NAME, device);
    else
      FormatText(folder, sizeof folder, "c:\\bncslogs\\%s\\%s_%03d", DRIVER_NAME, DRIVER_NAME,
                 device);
    // Leaves the process's current directory in the logging folder, where a
    // capture file opened from now on lands.
    MakeDirectoryPath(folder);

    // Switched on again while on (the settings and the user both asking):
    // the log already open is closed rather than left behind.
    if (log_) log_->CloseLog();
    // Each switch-on makes a fresh daily log in the folder just created.
    log_.reset(new clogfile());
    log_->SetLogMode(clogfile::MODE_DAILY);
    log_->OpenLog(folder);

    Say("Logging mode is ON - %s", folder);
    if (profile_) profile_->WriteDeviceString(device, SECTION, "LoggingMode", "1");
  } else {
    Say("Logging mode is OFF");
    // Switching off twice is harmless: with no log there is nothing to close.
    if (log_) {
      log_->CloseLog();
      log_.reset();
    }
    if (profile_) profile_->WriteDeviceString(device, SECTION, "LoggingMode", "0");
  }
  if (view_) view_->ShowSwitches(Switches());
}

void cdriver::SetCaptureMode(int32_t value) {
  const int32_t device = engine_->DeviceNumber();
  capture_ = value != 0;
  if (value) {
    if (profile_) profile_->WriteDeviceString(device, SECTION, "CaptureMode", "1");
    Say("Capture mode is ON");
    char name[64];
    FormatText(name, sizeof name, "%s_capture.dat", DRIVER_NAME);
    Say("Capture file is '%s'", name);
    // The name has no folder, so the file opens in the process's current directory.
    FILE* file = port_fopen(name, "wb");
    if (file) {
      // The engine lets go of the old file before the reset replaces it, so it never writes to a
      // released file.
      engine_->SetCaptureFile(nullptr);
      captureFile_.reset(file);
      Say("Capture file open");
    }
    // If the open failed, the engine is handed back whatever file was already held, or null when
    // there was none.
    engine_->SetCaptureFile(captureFile_.get());
  } else {
    Say("Capture mode is OFF");
    if (profile_) profile_->WriteDeviceString(device, SECTION, "CaptureMode", "0");
    engine_->SetCaptureFile(nullptr);
    if (captureFile_) {
      captureFile_.reset();
      Say("Capture file closed");
    }
  }
  if (view_) view_->ShowSwitches(Switches());
}

void cdriver::SetMEBankMode(int32_t value) {
  const int32_t device = engine_->DeviceNumber();
  if (value) {
    // With a profile, the engine's mode is not `value` but what ReadDeviceString returns for the
    // key just written as "1". Without a profile it is `value` itself.
    int32_t mode = value;
    if (profile_) {
      profile_->WriteDeviceString(device, SECTION, "EnableMEbanks", "1");
      char text[256] = "";
      mode = profile_->ReadDeviceString(device, SECTION, "EnableMEbanks", text, sizeof text, "0");
    }
    engine_->SetMEBankMode(mode);
    Say("ME Bank processing mode is ON");
  } else {
    engine_->SetMEBankMode(value);
    Say("ME Bank processing mode is OFF");
    if (profile_) profile_->WriteDeviceString(device, SECTION, "EnableMEbanks", "0");
  }
  if (view_) view_->ShowSwitches(Switches());
}

// Diagnostics and ME banks are read back from the engine, where any non-zero mode counts as on.
// Logging and capture come from the driver's own flags.
cdriverswitches cdriver::Switches() const {
  cdriverswitches switches;
  switches.diagnostics = engine_->DiagnosticMode() != 0;
  switches.logging = logging_;
  switches.capture = capture_;
  switches.meBanks = engine_->MEBankMode() != 0;
  return switches;
}
