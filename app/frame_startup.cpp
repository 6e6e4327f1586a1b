// Initialise and the start-up sequence: device number, window position,
// folders and their write tests, the components in a fixed order, the device
// settings and switches, the CSI client and the mixer; and Shutdown, the one
// way out.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <wx/config.h>
#include <wx/msgdlg.h>

#include "app/driverinfo.h"
#include "app/textformat.h"
#include "app/zelvanorFrame.h"
#include "bncs/cconfig.h"
#include "bncs/ccsilink.h"
#include "bncs/cinfotable.h"
#include "bncs/cprofile.h"
#include "engine/ctallyengine.h"
#include "mixer/ctcp.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "support/clogfile.h"
#include "support/ctokenizer.h"

namespace {

// Every path out of the program ends here, with status 0. Open C streams
// (the slot data file among them) are written out by exit.
[[noreturn]] void EndProcess() {
  fflush(nullptr);
  port::CloseBus();
  exit(0);
}

// The window position lives in the GUI library's own store under these
// names. On Linux the store keeps its values in a per-user file; a store
// limited to the global file would silently keep nothing.
wxConfig* OpenPositionStore() {
  return new wxConfig("zelvanor", "tavrine", wxEmptyString, wxEmptyString,
                      wxCONFIG_USE_LOCAL_FILE);
}

void ShowFatalFolderBox(const char* format, const char* path) {
  char text[zelvanorFrame::MESSAGE_SIZE];
  snprintf(text, sizeof text, format, path);
  wxMessageBox(wxString(text, wxConvISO8859_1), "Zelvanor - !Error!", wxICON_INFORMATION,
               nullptr);
}

// A setting's word, in whatever case it was written (the INI file's keys
// are not case-sensitive either).
bool IsWord(const char* value, const char* word) {
  for (; *value && *word; ++value, ++word)
    if (tolower(static_cast<unsigned char>(*value)) != *word) return false;
  return *value == *word;
}

}  // namespace

void zelvanorFrame::Initialise(int argc, wxChar** argv) {
  ReadDeviceNumber(argc, argv);
  LoadWindowPosition();
  RunStartupSequence();
  m_ready = true;
  AddMessage("Ready");
  SetConnectionStatus(0);
}

void zelvanorFrame::ReadDeviceNumber(int argc, wxChar** argv) {
  int device = 0;
  if (argc > 1 && argv && argv[1]) {
    // The digits of the argument are ASCII in any encoding. A number beyond
    // int is held at its ends, never wrapped onto a valid device.
    wxString argument(argv[1]);
    device = ctokenizer::ReadNumber(argument.utf8_str().data());
  }
  if (argc < 2 || device < 1 || device > 999) {
    wxMessageBox(
        "The device Id required as a command line parameter is either missing or invalid. "
        "Please correct this before restarting the application",
        "Message", wxOK | wxCENTRE, nullptr);
    EndProcess();
  }
  m_engine->SetDeviceNumber(device);
}

void zelvanorFrame::LoadWindowPosition() {
  wxConfig* store = OpenPositionStore();
  long x = 150, y = 100;
  if (!store->Read("ScreenPosX", &x)) x = 150;
  if (!store->Read("ScreenPosY", &y)) y = 100;
  delete store;
  m_windowX = static_cast<int32_t>(x);
  m_windowY = static_cast<int32_t>(y);
  Move(m_windowX, m_windowY);
  m_positionLoaded = true;
}

void zelvanorFrame::SaveWindowPosition() {
  wxConfig* store = OpenPositionStore();
  store->Write("ScreenPosX", static_cast<long>(m_windowX));
  store->Write("ScreenPosY", static_cast<long>(m_windowY));
  delete store;  // writes the file
}

void zelvanorFrame::RunStartupSequence() {
  FindFolders();
  CreateLocalComponents();
  if (!ConnectCsi()) {
    wxMessageBox("!Error! - Unable to initialise client connection to CSI", "! Error !",
                 wxICON_INFORMATION, nullptr);
    Shutdown();
  }
  m_csiLink->RegisterDevice(DeviceNumber());
  OpenInfoTable();
  CreateTransport();
  Reconnect();  // the first attempt, made as the retry timer makes the others
  SetTxRxMode(ctallyengine::TXRX_TXRX);
}

// System path and config path of the installation, their write tests, and
// the config and log folders.
void zelvanorFrame::FindFolders() {
  cconfig* config = new cconfig("CC_ROOT", "CC_SYSTEM");
  m_systemType = config->GetSystemType();
  config->GetSystemPath(m_systemPath, sizeof m_systemPath);
  AddMessage("System Path : %s", m_systemPath);
  if (!TestWriteAccess(m_systemPath)) {
    ShowFatalFolderBox(
        "!Error! - The System Path '%s' is not accessible.\nPlease ensure that the path exists, "
        "then restart the application",
        m_systemPath);
    EndProcess();
  }

  config->GetConfigPath(m_configPath, sizeof m_configPath);
  if (!TestWriteAccess(m_configPath)) {
    ShowFatalFolderBox(
        "!Error! - The Config Path '%s' is not accessible.\nPlease ensure that the path exists, "
        "then restart the application",
        m_configPath);
    EndProcess();
  }

  if (m_systemType == ZV_SYSTEM_COLLEDIA)
    FormatText(m_configFolder, sizeof m_configFolder, "%sconfig\\", m_systemPath);
  else
    FormatText(m_configFolder, sizeof m_configFolder, "%s", m_configPath);
  AddMessage("Config Path : %s", m_configFolder);
  port_mkdir(m_configFolder);  // only the last level; an existing folder is fine

  FormatText(m_logFolder, sizeof m_logFolder, "%slogs\\%s", m_systemPath, DRIVER_NAME);
  port_mkdir(m_logFolder);

  delete config;
}

// The part of the start-up that the tests run as it is: everything before
// the CSI client is asked for.
void zelvanorFrame::CreateLocalComponents() {
  CreateMixerComponents();
  ReadProfileSettings();
  ApplySwitches();
  ReportBadMixerPort();
  CreateQueue();
}

void zelvanorFrame::CreateMixerComponents() { m_engine->CreateMixerParts(); }

void zelvanorFrame::ReadProfileSettings() {
  m_profile.reset(new cprofile("CC_ROOT", "CC_SYSTEM"));
  const char* section = DRIVER_NAME;
  m_workstation = m_profile->ReadProfileInt("CSI.INI", "Network", "Workstation", nullptr, 0, 0);

  char address[256] = "";
  m_profile->ReadDeviceString(DeviceNumber(), section, "IP_Address", address, sizeof address,
                              "0.0.0.0");
  // The address field holds 20 characters; a longer setting is cut.
  FormatText(m_mixerAddress, sizeof m_mixerAddress, "%s", address);
  m_mixerPort = m_profile->ReadDeviceInt(DeviceNumber(), section, "IP_Port", nullptr, 0, 50009);

  char text[256] = "";
  m_engine->SetDiagnosticMode(
      m_profile->ReadDeviceString(DeviceNumber(), section, "DebugMode", text, sizeof text, "0"));
  m_loggingMode =
      m_profile->ReadDeviceString(DeviceNumber(), section, "LoggingMode", text, sizeof text, "0");
  m_captureMode =
      m_profile->ReadDeviceString(DeviceNumber(), section, "CaptureMode", text, sizeof text, "0");
  m_engine->SetMEBankMode(m_profile->ReadDeviceString(DeviceNumber(), section, "EnableMEbanks",
                                                      text, sizeof text, "0"));
}

// Reported after the switches, so that a log opened from the device
// settings has the line too. The text is shown as written: the number read
// from it is held within int, so it may differ from the text.
void zelvanorFrame::ReportBadMixerPort() {
  if (MixerPortValid()) return;
  char text[64] = "";
  m_profile->ReadDeviceString(DeviceNumber(), DRIVER_NAME, "IP_Port", text, sizeof text, nullptr);
  AddMessage("!Error! - IP_Port=%s is not a port number (1 to 65535): no connection to the mixer "
             "is attempted until it is mended",
             text);
}

// "immediate" (the default) drains the event queue as soon as transport
// events arrive; "timer" leaves it to the 100 ms tick alone. The key is not
// written back: without it the driver drains at once, and device files stay
// as they were.
void zelvanorFrame::ReadQueueDrain() {
  char value[256] = "";
  m_profile->ReadDeviceString(DeviceNumber(), DRIVER_NAME, "QueueDrain", value, sizeof value,
                              nullptr);
  ctallyengine::DrainMode mode = ctallyengine::DRAIN_IMMEDIATE;
  if (IsWord(value, "timer"))
    mode = ctallyengine::DRAIN_TIMER;
  else if (value[0] != '\0' && !IsWord(value, "immediate"))
    AddMessage("QueueDrain=%s is not immediate or timer: immediate used", value);
  m_engine->SetDrainMode(mode);
}

// Each switch is applied with the value its field holds at that moment:
// switching diagnostics off also switches logging off, so a profile with
// logging on and diagnostics off ends with logging off.
void zelvanorFrame::ApplySwitches() {
  SetDiagnosticMode(DiagnosticMode());
  SetLoggingMode(m_loggingMode);
  SetCaptureMode(m_captureMode);
  SetMEBankMode(MEBankMode());
}

// The queue and how it is drained. A word that is not understood is
// reported here, after the switches, so that a log opened from the device
// settings has it too.
void zelvanorFrame::CreateQueue() {
  m_engine->CreateQueue();
  ReadQueueDrain();
}

bool zelvanorFrame::ConnectCsi() {
  m_csiLink.reset(new ccsilink());
  return m_csiLink->Connect(this, m_workstation);
}

// A Colledia installation keeps its data files in a folder of its own, which
// nothing else creates; elsewhere the file sits in the config folder, made
// (or found) above.
void zelvanorFrame::OpenInfoTable() {
  char name[PATH_SIZE + 32];
  char dataFolder[PATH_SIZE + 8] = "";
  if (m_systemType == ZV_SYSTEM_COLLEDIA) {
    snprintf(name, sizeof name, "%sdata\\dev_%03d.dat", m_systemPath, DeviceNumber());
    snprintf(dataFolder, sizeof dataFolder, "%sdata", m_systemPath);
  } else {
    snprintf(name, sizeof name, "%sdev_%03d.dat", m_configFolder, DeviceNumber());
  }
  m_engine->OpenSlotTable(name, dataFolder);
}

void zelvanorFrame::CreateTransport() {
  m_tcp.reset(new ctcp());
  m_tcp->Init(this, 0, ctcp::TCP_MODE_RAW, 0);
}

bool zelvanorFrame::TestWriteAccess(const char* folder) {
  char name[PATH_SIZE + 8];
  snprintf(name, sizeof name, "%sabcdefgh.123", folder);
  FILE* file = port_fopen(name, "w");
  if (!file) return false;
  fclose(file);
  port_remove(name);
  return true;
}

bool zelvanorFrame::InitialiseForTests(int deviceNumber, const char* dataFile) {
  m_engine->SetDeviceNumber(deviceNumber);
  CreateLocalComponents();
  bool connected = ConnectCsi();
  if (connected) m_csiLink->RegisterDevice(DeviceNumber());
  m_engine->OpenSlotTable(dataFile);
  CreateTransport();
  SetTxRxMode(ctallyengine::TXRX_TXRX);
  m_ready = true;
  return connected;
}

void zelvanorFrame::Shutdown() {
  wxPoint position = GetPosition();
  m_windowX = position.x;
  m_windowY = position.y;
  // -32000 is what a minimised window reports on some systems; here a
  // minimised window is asked directly, and keeps the stored position too.
  if (m_positionLoaded && m_windowX != -32000 && m_windowY != -32000 && !IsIconized())
    SaveWindowPosition();
  ReleaseForShutdown();
  ReleaseComponents();
  EndProcess();
}

void zelvanorFrame::ReleaseForShutdown() {
  if (m_csiLink) m_csiLink->Disconnect();
  if (m_loggingMode && m_log) m_log->CloseLog();
  if (m_captureFile) {
    m_engine->SetCaptureFile(nullptr);
    m_captureFile.reset();
  }
}

// The reverse of the members' declaration order.
void zelvanorFrame::ReleaseComponents() {
  m_tcp.reset();
  m_csiLink.reset();
  m_engine.reset();
  m_captureFile.reset();
  m_log.reset();
  m_profile.reset();
}
