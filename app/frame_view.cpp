// What the driver shows: the message list (at display rate), the connection
// indicator and status, the title, the menu switches, message boxes and the
// traffic counters.
#include <cstdio>
#include <string>

#include <wx/listbox.h>
#include <wx/menuitem.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/frametext.h"
#include "app/zelvanorFrame.h"
#include "driver/cdriver.h"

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

void zelvanorFrame::OnCounterTimer(wxTimerEvent& event) {
  if (IsOnScreen()) UpdateCounters();
}

void zelvanorFrame::UpdateCounters() {
  if (!m_driver) return;
  const ctallyengine::Counters& counters = m_driver->Counters();
  ShowCounter(m_netTx, counters.bncsTx);
  ShowCounter(m_netRx, counters.bncsRx);
  ShowCounter(m_devTx, counters.mixerTx);
  ShowCounter(m_devRx, counters.mixerRx);
}

// A label that keeps its text is not set again: setting it lays the label
// out and redraws it even when nothing changed.
void zelvanorFrame::ShowCounter(wxStaticText* label, int value) {
  char text[16];
  snprintf(text, sizeof text, "%08d", value);
  if (label->GetLabel() != text) label->SetLabel(text);
}
