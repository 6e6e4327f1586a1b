// The TxRx mode, set by the control system, and the four switches the user
// toggles from the menus (diagnostics, logging, capture, M/E bank
// processing), which are written back to the device profile on every change
// and restored from it at start-up.
#include <cstdio>
#include <cstdlib>

#include <wx/menuitem.h>

#include "app/driverinfo.h"
#include "app/textformat.h"
#include "app/frametext.h"
#include "app/zelvanorFrame.h"
#include "bncs/cconfig.h"
#include "bncs/cprofile.h"
#include "engine/ctallyengine.h"
#include "platform/paths.h"
#include "support/clogfile.h"
#include "support/fileutil.h"

namespace {

// Profile section under which every switch is written, together with the device number.
const char* SECTION = DRIVER_NAME;

}  // namespace

// The engine gets the mode first; the title then shows its name, and any mode other than TXRX is
// shown as RxOnly.
void zelvanorFrame::SetTxRxMode(int32_t mode) {
  m_engine->SetTxRxMode(mode);
  AddMessage("Address %s", m_mixerAddress);
  const char* modeName = mode == ctallyengine::TXRX_TXRX ? "TxRx" : "RxOnly";
  char title[MESSAGE_SIZE];
  snprintf(title, sizeof title, "%s : V%s : WS %d : DEV %d : IP %s,%d : %s", DRIVER_NAME,
           DRIVER_VERSION, m_workstation, DeviceNumber(), m_mixerAddress, m_mixerPort, modeName);
  AddMessage("Going %s", modeName);
  SetTitle(FromDriverText(title));
}

// Switching diagnostics off also switches logging off, if it is on, and disables the logging item;
// switching diagnostics on only enables the item and leaves logging as it was.
void zelvanorFrame::SetDiagnosticMode(int32_t value) {
  if (value) {
    m_engine->SetDiagnosticMode(value);
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "DebugMode", "1");
    m_diagnosticsItem->Check(true);
    m_loggingItem->Enable(true);
    AddMessage("Diagnostic mode is ON");
  } else {
    m_engine->SetDiagnosticMode(value);
    AddMessage("Diagnostic mode is OFF");
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "DebugMode", "0");
    m_diagnosticsItem->Check(false);
    if (m_loggingMode) SetLoggingMode(0);
    m_loggingItem->Enable(false);
  }
}

void zelvanorFrame::SetLoggingMode(int32_t value) {
  if (value) {
    m_loggingMode = value;
    cconfig* config = new cconfig("CC_ROOT", "CC_SYSTEM");
    char systemPath[PATH_SIZE];
    config->GetSystemPath(systemPath, sizeof systemPath);
    uint32_t systemType = config->GetSystemType();

    char folder[PATH_SIZE];
    // Colledia systems log under the system path's logs folder, and any other type uses a fixed
    // folder on drive C; device 7, for example, gives a folder ending in DRIVER_NAME_007.
    if (systemType == ZV_SYSTEM_COLLEDIA)
      FormatText(folder, sizeof folder, "%slogs\\%s\\%s_%03d", systemPath, DRIVER_NAME,
               DRIVER_NAME, DeviceNumber());
    else
      FormatText(folder, sizeof folder, "c:\\bncslogs\\%s\\%s_%03d", DRIVER_NAME, DRIVER_NAME,
               DeviceNumber());
    // Leaves the process's current directory in the logging folder, where a
    // capture file opened from now on lands.
    MakeDirectoryPath(folder);

    // Switched on again while on (a profile and the menu both asking): the
    // log already open is closed rather than left behind.
    if (m_log) m_log->CloseLog();
    // The new log is set to MODE_DAILY and opened on the folder; it is released only when logging
    // is switched off or switched on again.
    m_log.reset(new clogfile());
    m_log->SetLogMode(clogfile::MODE_DAILY);
    m_log->OpenLog(folder);

    AddMessage("Logging mode is ON - %s", folder);
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "LoggingMode", "1");
    m_loggingItem->Check(true);
    delete config;
  } else {
    m_loggingMode = value;
    AddMessage("Logging mode is OFF");
    if (m_log) {
      m_log->CloseLog();
      m_log.reset();
    }
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "LoggingMode", "0");
    m_loggingItem->Check(false);
  }
}

void zelvanorFrame::SetCaptureMode(int32_t value) {
  if (value) {
    m_captureMode = value;
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "CaptureMode", "1");
    m_captureItem->Check(true);
    AddMessage("Capture mode is ON");
    // The name carries no folder, so the file lands in the process's current directory, and "wb"
    // truncates an earlier capture there.
    char name[64];
    snprintf(name, sizeof name, "%s_capture.dat", DRIVER_NAME);
    AddMessage("Capture file is '%s'", name);
    FILE* file = port_fopen(name, "wb");
    if (file) {
      m_captureFile.reset(file);
      AddMessage("Capture file open");
    }
    // The engine writes through this raw pointer while m_captureFile owns the file.
    m_engine->SetCaptureFile(m_captureFile.get());
  } else {
    m_captureMode = value;
    AddMessage("Capture mode is OFF");
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "CaptureMode", "0");
    m_captureItem->Check(false);
    if (m_captureFile) {
      // The engine's pointer is cleared before the file is released, so the engine never holds a
      // closed file.
      m_engine->SetCaptureFile(nullptr);
      m_captureFile.reset();
      AddMessage("Capture file closed");
    }
    m_engine->SetCaptureFile(nullptr);
  }
}

void zelvanorFrame::SetMEBankMode(int32_t value) {
  if (value) {
    int32_t mode = value;
    if (m_profile) {
      m_profile->WriteDeviceString(DeviceNumber(), SECTION, "EnableMEbanks", "1");
      char text[256] = "";
      // With a profile, the mode passed to the engine is whatever ReadDeviceString returns after
      // the write, with "0" as its default; without a profile, the value passed in is used.
      mode = m_profile->ReadDeviceString(DeviceNumber(), SECTION, "EnableMEbanks", text,
                                         sizeof text, "0");
    }
    m_engine->SetMEBankMode(mode);
    m_meBanksItem->Check(true);
    AddMessage("ME Bank processing mode is ON");
  } else {
    m_engine->SetMEBankMode(value);
    AddMessage("ME Bank processing mode is OFF");
    if (m_profile) m_profile->WriteDeviceString(DeviceNumber(), SECTION, "EnableMEbanks", "0");
    m_meBanksItem->Check(false);
  }
}

// Each menu handler toggles from the current flag, not from the menu check, so the flag alone
// decides the new state.
void zelvanorFrame::OnDiagnostics(wxCommandEvent& event) {
  SetDiagnosticMode(DiagnosticMode() == 0 ? 1 : 0);
}

void zelvanorFrame::OnLogging(wxCommandEvent& event) {
  SetLoggingMode(m_loggingMode == 0 ? 1 : 0);
}

void zelvanorFrame::OnCaptureData(wxCommandEvent& event) {
  SetCaptureMode(m_captureMode == 0 ? 1 : 0);
}

void zelvanorFrame::OnEnableMEBanks(wxCommandEvent& event) {
  SetMEBankMode(MEBankMode() == 0 ? 1 : 0);
}
