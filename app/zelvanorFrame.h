// The driver's only window and the owner of every long-lived component. It
// receives every component's events through OnCallback (the dispatcher) and
// runs everything on the GUI thread. The tally pipeline itself (framing,
// tally banks, source derivation, slot table, publishing, command handling,
// the event queue) is the engine's (engine/ctallyengine.h); the window hands
// it what arrives, shows what it reports and keeps the controls, menus,
// message list, counters display and timers.
//
// The frame's operations are split by concern over several sources:
//   frame_window.cpp      construction: controls, menus, status bar, timers,
//                         quit/close/about
//   frame_startup.cpp     Initialise, the start-up sequence, Shutdown
//   frame_dispatch.cpp    OnCallback
//   frame_modes.cpp       TxRx mode and the four persisted switches
//   frame_messages.cpp    message list, hex dumps, counters, connection display
//   frame_connection.cpp  the engine's hooks, queue drain, reconnect
//   frame_slots.cpp       slot publishing and incoming CSI commands (to the
//                         engine)
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "engine/ctallyengine.h"
#include "support/ccallback.h"
#include "support/diagnostics.h"

class wxListBox;
class wxMenu;
class wxMenuItem;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxStatusBar;
class wxCloseEvent;
class wxCommandEvent;

class clogfile;
class cinfotable;
class ccsilink;
class cprofile;
class ctallybank;
class ctcp;

class zelvanorFrame : public wxFrame, public ccallback {
 public:
  enum {
    PATH_SIZE = 384,
    ADDRESS_SIZE = 21,  // 20 characters and the terminator
    MESSAGE_SIZE = 1024,
    LIST_LIMIT = 101,
    HEXDUMP_LIMIT = 8096,
  };

  zelvanorFrame(wxWindow* parent, wxWindowID id = -1);
  virtual ~zelvanorFrame();

  // --- start-up and shutdown
  // Reads the device number and window position, runs the start-up
  // sequence and sets the ready flag; returns ready or ends the process.
  void Initialise(int argc, wxChar** argv);
  // Saves the window position, tells the CSI client the driver leaves,
  // closes the log and the capture file, ends the process with status 0.
  [[noreturn]] void Shutdown();
  void ReadProfileSettings();
  bool TestWriteAccess(const char* folder);

  // Tests only: creates the components the way the start-up sequence does
  // (engine parts, profile and switches, queue, CSI link connected to
  // whatever CSI client answers on the bus, slot table on dataFile, TCP
  // transport without a connection attempt), but skips the folder checks and
  // message boxes. Returns false when no CSI client answered.
  bool InitialiseForTests(int deviceNumber, const char* dataFile);

  // --- dispatcher
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  // --- timers and menu handlers
  virtual void OnCounterTimer(wxTimerEvent& event);
  virtual void OnQueueTimer(wxTimerEvent& event);
  virtual void OnReconnectTimer(wxTimerEvent& event);
  virtual void OnCaptureData(wxCommandEvent& event);
  virtual void OnSpareTimer(wxTimerEvent& event);
  virtual void OnEnableMEBanks(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnDiagnostics(wxCommandEvent& event);
  void OnLogging(wxCommandEvent& event);
  void OnClearListBox(wxCommandEvent& event);
  void OnClearCounters(wxCommandEvent& event);

  // --- modes
  void SetTxRxMode(int32_t mode);
  void SetDiagnosticMode(int32_t value);
  void SetLoggingMode(int32_t value);
  void SetCaptureMode(int32_t value);
  void SetMEBankMode(int32_t value);

  // --- message list and counters
  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AddHexDump(const unsigned char* bytes, uint32_t count);
  void UpdateCounters();
  void SetConnectionStatus(int32_t state);

  // --- mixer connection
  // Empties the event queue (the 100 ms timer's work, and at once after
  // transport events unless QueueDrain=timer).
  void DrainQueue();
  // Starts a new connection attempt while not connected (the first at
  // start-up, then the 10 s timer's work).
  void Reconnect();

  // --- slot publishing and incoming commands (the engine's work)
  int ProcessSlotUpdate(int slot, const char* value);
  void HandleCsiCommand(const char* text);
  void HandleInfoWrite(const char* text);

  // --- read access for tests and the operations above
  // The device number and the three modes are the engine's.
  int32_t DeviceNumber() const { return m_engine->DeviceNumber(); }
  int32_t Workstation() const { return m_workstation; }
  int32_t TxRxMode() const { return m_engine->TxRxMode(); }
  int32_t DiagnosticMode() const { return m_engine->DiagnosticMode(); }
  int32_t LoggingMode() const { return m_loggingMode; }
  int32_t CaptureMode() const { return m_captureMode; }
  int32_t MEBankMode() const { return m_engine->MEBankMode(); }
  bool IsReady() const { return m_ready; }
  bool IsConnected() const;
  int32_t BncsTxCount() const;
  int32_t BncsRxCount() const;
  int32_t MixerTxCount() const;
  int32_t MixerRxCount() const;
  const char* MixerAddress() const { return m_mixerAddress; }
  int32_t MixerPort() const { return m_mixerPort; }
  // IP_Port names a TCP port; with any other value no connection to the
  // mixer is attempted, neither at start-up nor on the retry timer.
  bool MixerPortValid() const { return m_mixerPort >= 1 && m_mixerPort <= 65535; }
  wxListBox* MessageList() const { return m_listBox; }
  wxStaticText* IndicatorBar() const { return m_indicator; }
  cinfotable* InfoTable() const;
  const ctallybank* TallyBank(int id) const;
  ctallyengine* Engine() const { return m_engine.get(); }
  ccsilink* CsiLink() const { return m_csiLink.get(); }
  FILE* CaptureFile() const { return m_captureFile.get(); }
  clogfile* Log() const { return m_log.get(); }

  // Identifiers, taken once at program start in this order.
  static const long ID_NETGROUPBOX;
  static const long ID_DEVGROUPBOX;
  static const long ID_LOGOBITMAP;
  static const long ID_LISTBOX1;
  static const long ID_VERTICALSHIM;
  static const long ID_NETTX;
  static const long ID_DEVTX;
  static const long ID_NETRX;
  static const long ID_DEVRX;
  static const long ID_NETTXLABEL;
  static const long ID_DEVTXLABEL;
  static const long ID_NETRXLABEL;
  static const long ID_DEVRXLABEL;
  static const long ID_STATICTEXT1;
  static const long ID_MENU_QUIT;
  static const long ID_MENU_MEBANKS;
  static const long ID_MENU_DIAGNOSTICS;
  static const long ID_MENU_LOGGING;
  static const long ID_MENU_CAPTURE;
  static const long ID_MENU_CLEARLIST;
  static const long ID_MENU_CLEARCOUNTERS;
  static const long ID_MENU_ABOUT;
  static const long ID_STATUSBAR1;
  static const long ID_TIMER_COUNTERS;
  static const long ID_TIMER_QUEUE;
  static const long ID_TIMER_RECONNECT;
  static const long ID_TIMER_SPARE;

 private:
  // window building (frame_window.cpp)
  void BuildControls();
  void BuildMenus();
  void BuildStatusBar();
  void StartTimers();
  void ConnectHandlers();
  void SetArtwork();
  // Loads the optional crash reporter where the system has one.
  void LoadExceptionHandler();

  // start-up (frame_startup.cpp)
  void ReadDeviceNumber(int argc, wxChar** argv);
  void LoadWindowPosition();
  void SaveWindowPosition();
  void RunStartupSequence();
  void FindFolders();
  // Parser and banks, profile settings and switches, event queue.
  void CreateLocalComponents();
  void CreateMixerComponents();
  void ApplySwitches();
  // How the event queue is drained ("QueueDrain" of the device settings).
  void ReadQueueDrain();
  // A line in the message list when IP_Port is not a port number.
  void ReportBadMixerPort();
  void CreateQueue();
  bool ConnectCsi();
  void OpenInfoTable();
  void CreateTransport();
  void ReleaseForShutdown();
  // Releases the components as the window's destruction would (the shutdown
  // ends the process without it); safe to call again.
  void ReleaseComponents();

  // the engine's hooks (frame_connection.cpp)
  void ConnectEngine();

  // message list (frame_messages.cpp)
  // The diagnostics path's user sink (support/diagnostics.h): every line
  // meant for the user, whoever adds it, lands in AppendLine.
  static void ShowUserLine(void* frame, const char* text);
  void AppendLine(const char* text);
  // Lines added between these two reach the list together at the end:
  // only the last 101 can show, so a drain that dumps thousands of lines
  // touches the list about a hundred times, not thousands. Nothing draws in
  // between, so the list looks as if they had been added one by one. Nests.
  void HoldLines();
  void ShowHeldLines();

  // GUI fields
  wxStaticText* m_netRxLabel;
  wxStaticText* m_indicator;
  wxStaticText* m_netTxLabel;
  wxStaticText* m_netTx;
  wxMenu* m_toolsMenu;
  wxStaticText* m_verticalShim;
  wxMenuItem* m_loggingItem;
  wxStaticText* m_devRx;
  wxStaticText* m_devRxLabel;
  wxStaticBox* m_netGroupBox;
  wxStaticBox* m_devGroupBox;
  wxTimer m_queueTimer;
  wxMenuItem* m_diagnosticsItem;
  wxStaticText* m_netRx;
  wxStatusBar* m_statusBar;
  wxStaticBitmap* m_logo;
  wxMenuItem* m_clearCountersItem;
  wxTimer m_reconnectTimer;
  wxTimer m_spareTimer;
  wxTimer m_counterTimer;
  wxStaticText* m_devTx;
  wxMenuItem* m_captureItem;
  wxMenuItem* m_meBanksItem;
  wxMenu* m_optionsMenu;
  wxStaticText* m_devTxLabel;
  wxListBox* m_listBox;
  int m_linesHeld;
  size_t m_heldLineCount;
  // The last LIST_LIMIT held lines, a ring indexed by the count (its texts
  // keep their buffers, so holding a line allocates nothing after a while).
  std::vector<std::string> m_heldLines;

  // Takes the diagnostics path's user lines away from this window when it
  // goes. Declared before the components, so that what they say while they
  // close still reaches the list and the log.
  struct UserSinkGuard {
    ~UserSinkGuard() { ClearDiagUserSink(owner); }
    void* owner;
  };
  struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
  };
  UserSinkGuard m_sinkGuard;

  // The components go in the reverse of this order: the transport first,
  // since its closing event still goes into the engine's queue and nothing
  // arrives from the mixer after it; the CSI link, which the engine's
  // revertives go out through; the engine with its queue, banks and slot
  // table; the capture file; the log, which takes every message until then;
  // the profile.
  std::unique_ptr<cprofile> m_profile;
  std::unique_ptr<clogfile> m_log;
  std::unique_ptr<FILE, FileCloser> m_captureFile;
  std::unique_ptr<ctallyengine> m_engine;
  std::unique_ptr<ccsilink> m_csiLink;
  std::unique_ptr<ctcp> m_tcp;

  // state
  char m_mixerAddress[ADDRESS_SIZE];
  int32_t m_workstation;
  int32_t m_loggingMode;
  int32_t m_captureMode;
  int32_t m_windowX;
  int32_t m_windowY;
  int32_t m_mixerPort;
  char m_systemPath[PATH_SIZE];
  char m_logFolder[PATH_SIZE];
  char m_configFolder[PATH_SIZE];
  char m_configPath[PATH_SIZE];
  bool m_ready;
  uint32_t m_systemType;
  // The frame has been moved to the stored position; before that there is
  // no position worth saving (a stop signal may come that early).
  bool m_positionLoaded;
};
