// The driver's only window. It shows what the driver reports (lines in the
// message list, the connection, the title, the switches, the counters) and
// tells the driver what the user chose from the menus; it decides nothing.
//
// Lines reach the list at display rate: they wait in a ring of the newest 101
// and a 50 ms timer (running only while lines wait) adds them together, so
// the list ends up as if they had been added one by one. While the window is
// minimized or hidden nothing is drawn at all; the lines wait until it shows
// again. The log gets every line at once (the driver writes it).
//
// Split over two sources:
//   frame_window.cpp   construction: controls, menus, status bar, timers;
//                      quit/close/about, the menu handlers, the counters
//   frame_view.cpp     what the driver shows: lines, connection, title,
//                      switches, message boxes, the stored position
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "driver/cdriverview.h"

class wxListBox;
class wxMenuItem;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxStatusBar;
class wxCloseEvent;
class wxCommandEvent;
class wxDPIChangedEvent;

class cdriver;

class zelvanorFrame : public wxFrame, public cdriverview {
 public:
  enum { LIST_LIMIT = 101, LINE_INTERVAL_MS = 50 };

  zelvanorFrame(wxWindow* parent, wxWindowID id = -1);
  ~zelvanorFrame() override;

  // The driver the menus act on; the window moves to its stored position.
  void Attach(cdriver* driver);

  // --- what the driver shows (cdriverview)
  void ShowLine(const char* text) override;
  void ShowConnection(bool connected) override;
  void ShowTally(const char* text) override;
  void ShowTitle(const char* title) override;
  void ShowSwitches(const cdriverswitches& switches) override;
  void ShowMessageBox(const char* text, const char* caption, bool fault) override;
  void Leaving() override;

  // What the layout gave, as the GUI library measures it: the DPI and the
  // client size, then per control that shows text its size, the size of its
  // text and where it ends, then per status field its size and that of the
  // longest text it shows. Lines "layout ...", the last "layout end". For
  // checking from outside that no text is cut off at any DPI.
  wxString LayoutReport() const;

 private:
  // A control's place in the client area in device-independent pixels.
  struct Placement {
    wxWindow* control;
    wxRect dips;
    double points;  // the size of its font as made
  };

  // construction (frame_window.cpp)
  void BuildControls();
  void BuildMenus();
  void BuildStatusBar();
  // The position and size in the screen's pixels of a place in
  // device-independent pixels.
  wxPoint At(const wxRect& dips) const;
  wxSize SizeOf(const wxRect& dips) const;
  // Keeps a control's place for the next change of DPI.
  void Remember(wxWindow* control, const wxRect& dips);
  void PlaceControls();
  // Makes a text's font smaller where at this DPI the text would not fit.
  void FitTexts();
  // The client area and the status fields for the DPI now, the outer size
  // fixed at what that gives.
  void FixSize();
  void OnDpiChanged(wxDPIChangedEvent& event);
  void StartTimers();
  void ConnectHandlers();
  void SetArtwork();
  // Loads the optional crash reporter where the system has one.
  void LoadExceptionHandler();
  void LoadWindowPosition();
  void SaveWindowPosition();

  // timers and menus
  void OnLineTimer(wxTimerEvent& event);
  void OnCounterTimer(wxTimerEvent& event);
  void OnSpareTimer(wxTimerEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnEnableMEBanks(wxCommandEvent& event);
  void OnDiagnostics(wxCommandEvent& event);
  void OnLogging(wxCommandEvent& event);
  void OnCaptureData(wxCommandEvent& event);
  void OnClearListBox(wxCommandEvent& event);
  void OnClearCounters(wxCommandEvent& event);

  // display (frame_view.cpp)
  // Whether anything drawn now could be seen.
  bool IsOnScreen() const;
  // Adds the waiting lines to the list together.
  void ShowWaitingLines();
  void UpdateCounters();
  void ShowCounter(wxStaticText* label, int value);

  cdriver* m_driver;

  wxStaticBox* m_netGroupBox;
  wxStaticBox* m_devGroupBox;
  wxStaticBitmap* m_logo;
  wxListBox* m_listBox;
  wxStaticText* m_verticalShim;
  wxStaticText* m_netTx;
  wxStaticText* m_devTx;
  wxStaticText* m_netRx;
  wxStaticText* m_devRx;
  wxStaticText* m_indicator;
  wxStatusBar* m_statusBar;
  wxMenuItem* m_meBanksItem;
  wxMenuItem* m_diagnosticsItem;
  wxMenuItem* m_loggingItem;
  wxMenuItem* m_captureItem;
  wxTimer m_lineTimer;
  wxTimer m_counterTimer;
  wxTimer m_spareTimer;
  // Every control but the status bar, in the order of creation.
  std::vector<Placement> m_placements;

  // The newest LIST_LIMIT lines not yet in the list, a ring indexed by the
  // count (its texts keep their buffers, so a line allocates nothing after a
  // while).
  std::vector<std::string> m_waitingLines;
  size_t m_waitingCount;
  // The frame has been moved to the stored position; before that there is
  // no position worth saving (a stop signal may come that early).
  bool m_positionLoaded;
};
