// The message list, the traffic counters and the connection display.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/frametext.h"
#include "app/zelvanorFrame.h"
#include "engine/ctallyengine.h"
#include "mixer/hexdump.h"
#include "support/clogfile.h"
#include "support/diagnostics.h"

void zelvanorFrame::AddMessage(const char* format, ...) {
  char text[MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Diagnose(DIAG_USER, text);
}

void zelvanorFrame::ShowUserLine(void* frame, const char* text) {
  static_cast<zelvanorFrame*>(frame)->AppendLine(text);
}

// One line into the list (the oldest goes beyond 101 lines; the newest is
// selected so that it shows), and into the log while one exists. The log
// gets the line as the argument of "%s", so a '%' in it reaches the file
// unchanged.
void zelvanorFrame::AppendLine(const char* text) {
  if (m_linesHeld > 0) {
    m_heldLines[m_heldLineCount % LIST_LIMIT].assign(text);
    ++m_heldLineCount;
  } else if (m_listBox) {
    if (m_listBox->GetCount() > LIST_LIMIT - 1) m_listBox->Delete(0);
    int index = m_listBox->Append(FromDriverText(text));
    m_listBox->SetSelection(index);
  }
  if (m_log) {
    m_log->WriteLog("%s", text);
    // Said once for each run of failures, in the list and on the debugger
    // output, since the log itself cannot carry it.
    int error = m_log->TakeWriteError();
    if (error != 0) {
      char line[MESSAGE_SIZE];
      snprintf(line, sizeof line, "!Error! - The log %s cannot be written: %s", m_log->Path(),
               strerror(error));
      Diagnose(DIAG_DEBUG, (std::string(line) + "\n").c_str());
      Diagnose(DIAG_USER, line);
    }
  }
}

void zelvanorFrame::HoldLines() { ++m_linesHeld; }

void zelvanorFrame::ShowHeldLines() {
  if (m_linesHeld > 0 && --m_linesHeld > 0) return;
  if (m_heldLineCount == 0 || !m_listBox) return;
  // What one-by-one adding would leave: the last 101 of the old and the
  // new lines, the newest selected.
  wxArrayString lines;
  size_t first = m_heldLineCount > LIST_LIMIT ? m_heldLineCount - LIST_LIMIT : 0;
  for (size_t i = first; i < m_heldLineCount; ++i)
    lines.Add(FromDriverText(m_heldLines[i % LIST_LIMIT].c_str()));
  if (m_heldLineCount >= LIST_LIMIT) {
    m_listBox->Clear();
  } else {
    size_t total = m_listBox->GetCount() + m_heldLineCount;
    size_t excess = total > LIST_LIMIT ? total - LIST_LIMIT : 0;
    for (size_t i = 0; i < excess && m_listBox->GetCount() > 0; ++i) m_listBox->Delete(0);
  }
  int last = m_listBox->Append(lines);  // the position of the last line
  m_listBox->SetSelection(last);
  m_heldLineCount = 0;
}

void zelvanorFrame::AddHexDump(const unsigned char* bytes, uint32_t count) {
  HoldLines();
  ForEachHexLine(bytes, count, HEXDUMP_LIMIT,
                 [](const char* line) { Diagnose(DIAG_USER, line); });
  ShowHeldLines();
}

int32_t zelvanorFrame::BncsTxCount() const { return m_engine->GetCounters().bncsTx; }
int32_t zelvanorFrame::BncsRxCount() const { return m_engine->GetCounters().bncsRx; }
int32_t zelvanorFrame::MixerTxCount() const { return m_engine->GetCounters().mixerTx; }
int32_t zelvanorFrame::MixerRxCount() const { return m_engine->GetCounters().mixerRx; }

void zelvanorFrame::UpdateCounters() {
  const ctallyengine::Counters& counters = m_engine->GetCounters();
  char text[16];
  snprintf(text, sizeof text, "%08d", counters.bncsTx);
  m_netTx->SetLabel(text);
  snprintf(text, sizeof text, "%08d", counters.bncsRx);
  m_netRx->SetLabel(text);
  snprintf(text, sizeof text, "%08d", counters.mixerTx);
  m_devTx->SetLabel(text);
  snprintf(text, sizeof text, "%08d", counters.mixerRx);
  m_devRx->SetLabel(text);
}

void zelvanorFrame::OnCounterTimer(wxTimerEvent& event) { UpdateCounters(); }

void zelvanorFrame::SetConnectionStatus(int32_t state) {
  if (state == 1) {
    m_indicator->SetBackgroundColour(wxColour(0, 255, 0));
    m_statusBar->SetStatusText("Status : Connected", 0);
  } else if (state == 0) {
    m_indicator->SetBackgroundColour(wxColour(255, 0, 0));
    m_statusBar->SetStatusText("Status : Disconnected", 0);
  }
  Refresh(true);
}

void zelvanorFrame::OnClearListBox(wxCommandEvent& event) { m_listBox->Clear(); }

void zelvanorFrame::OnClearCounters(wxCommandEvent& event) { m_engine->ClearCounters(); }
