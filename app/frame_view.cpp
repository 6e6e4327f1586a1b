// What the driver shows: the message list (at display rate), the connection
// indicator and status, the title, the menu switches, message boxes, and the
// window's stored position, kept as the driver leaves. Nothing here calls the
// driver: the view only answers it.
#include <cstdio>
#include <memory>
#include <string>

#include <wx/config.h>
#include <wx/listbox.h>
#include <wx/menuitem.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/frametext.h"
#include "app/zelvanorFrame.h"

namespace {

// The window position lives in the GUI library's own store under these
// names. On Linux the store keeps its values in a per-user file; a store
// limited to the global file would silently keep nothing.
std::unique_ptr<wxConfig> OpenPositionStore() {
  return std::unique_ptr<wxConfig>(new wxConfig("zelvanor", "tavrine", wxEmptyString,
                                                wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}

}  // namespace

// The line waits for the next tick of the line timer. Only the newest 101
// can ever show, so a burst of thousands costs the list about a hundred
// additions at the tick, and the ring never grows. The timer runs only
// while lines wait, so an idle window never wakes for them.
void zelvanorFrame::ShowLine(const char* text) {
  m_waitingLines[m_waitingCount % LIST_LIMIT].assign(text ? text : "");
  ++m_waitingCount;
  if (!m_lineTimer.IsRunning()) m_lineTimer.StartOnce(LINE_INTERVAL_MS);
}

// Lines that wait while nothing shows are looked at again a tick later, so
// they appear at most a tick after the window shows again.
void zelvanorFrame::OnLineTimer(wxTimerEvent& event) {
  if (IsOnScreen()) ShowWaitingLines();
  if (m_waitingCount > 0) m_lineTimer.StartOnce(LINE_INTERVAL_MS);
}

bool zelvanorFrame::IsOnScreen() const { return IsShown() && !IsIconized(); }

// What one-by-one adding would leave: the last 101 of the old and the new
// lines, the newest selected.
void zelvanorFrame::ShowWaitingLines() {
  if (m_waitingCount == 0 || !m_listBox) return;
  wxArrayString lines;
  size_t first = m_waitingCount > LIST_LIMIT ? m_waitingCount - LIST_LIMIT : 0;
  for (size_t i = first; i < m_waitingCount; ++i)
    lines.Add(FromDriverText(m_waitingLines[i % LIST_LIMIT].c_str()));
  if (m_waitingCount >= LIST_LIMIT) {
    m_listBox->Clear();
  } else {
    size_t total = m_listBox->GetCount() + m_waitingCount;
    size_t excess = total > LIST_LIMIT ? total - LIST_LIMIT : 0;
    for (size_t i = 0; i < excess && m_listBox->GetCount() > 0; ++i) m_listBox->Delete(0);
  }
  int last = m_listBox->Append(lines);  // the position of the last line
  m_listBox->SetSelection(last);
  m_waitingCount = 0;
}

void zelvanorFrame::ShowConnection(bool connected) {
  m_indicator->SetBackgroundColour(connected ? wxColour(0, 255, 0) : wxColour(255, 0, 0));
  m_statusBar->SetStatusText(connected ? "Status : Connected" : "Status : Disconnected", 0);
  Refresh(true);
}

// Its own field: the connection's field keeps its place and its text.
void zelvanorFrame::ShowTally(const char* text) {
  m_statusBar->SetStatusText(FromDriverText(text), 1);
}

void zelvanorFrame::ShowTitle(const char* title) { SetTitle(FromDriverText(title)); }

// Logging can be switched only while diagnostics are on.
void zelvanorFrame::ShowSwitches(const cdriverswitches& switches) {
  m_diagnosticsItem->Check(switches.diagnostics);
  m_loggingItem->Enable(switches.diagnostics);
  m_loggingItem->Check(switches.logging);
  m_captureItem->Check(switches.capture);
  m_meBanksItem->Check(switches.meBanks);
}

// The driver's boxes stand alone (no parent), as at start-up the window is
// not shown yet.
void zelvanorFrame::ShowMessageBox(const char* text, const char* caption, bool fault) {
  wxMessageBox(FromDriverText(text), FromDriverText(caption),
               fault ? wxICON_INFORMATION : wxOK | wxCENTRE, nullptr);
}

void zelvanorFrame::LoadWindowPosition() {
  std::unique_ptr<wxConfig> store = OpenPositionStore();
  long x = 150, y = 100;
  if (!store->Read("ScreenPosX", &x)) x = 150;
  if (!store->Read("ScreenPosY", &y)) y = 100;
  Move(static_cast<int>(x), static_cast<int>(y));
  m_positionLoaded = true;
}

void zelvanorFrame::SaveWindowPosition() {
  wxPoint position = GetPosition();
  // -32000 is what a minimised window reports on some systems; here a
  // minimised window is asked directly, and keeps the stored position too.
  if (!m_positionLoaded || position.x == -32000 || position.y == -32000 || IsIconized()) return;
  std::unique_ptr<wxConfig> store = OpenPositionStore();
  store->Write("ScreenPosX", static_cast<long>(position.x));
  store->Write("ScreenPosY", static_cast<long>(position.y));
}  // the store writes its file as it goes

void zelvanorFrame::Leaving() { SaveWindowPosition(); }
