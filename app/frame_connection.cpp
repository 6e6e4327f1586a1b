// The window's side of the mixer connection and of the engine: the hooks
// through which the engine reports (message list, connection display,
// revertives through the CSI link, drain requests, stopping and resuming the
// reading of the mixer connection), the queue drain on the
// 100 ms timer and on request, a new connection attempt every 10 s while
// not connected, and on the same tick a look for a CSI client that has gone.
#include "app/zelvanorFrame.h"
#include "bncs/ccsilink.h"
#include "engine/ctallyengine.h"
#include "mixer/ctcp.h"
#include "support/diagnostics.h"

void zelvanorFrame::ConnectEngine() {
  ctallyengine::Hooks hooks;
  hooks.message = [](const char* line) { Diagnose(DIAG_USER, line); };
  hooks.connection = [this](int state) { SetConnectionStatus(state); };
  hooks.revertive = [this](int device, int slot, const char* text, int param, bool query,
                           bool last) {
    return m_csiLink ? m_csiLink->SendIR(device, slot, text, param, query, last) : 0;
  };
  // Transport events arrive inside the transport's socket notification; the
  // drain runs from the event loop right after it returns, not inside it.
  hooks.drainWanted = [this] { CallAfter([this] { DrainQueue(); }); };
  // The engine stops the reading while its queue is full up to its mark, so
  // that a flood waits in the socket rather than being dropped.
  hooks.reading = [this](bool on) {
    if (!m_tcp) return;
    if (on)
      m_tcp->ResumeReading();
    else
      m_tcp->PauseReading();
  };
  m_engine->SetHooks(hooks);
}

void zelvanorFrame::OnQueueTimer(wxTimerEvent& event) { DrainQueue(); }

void zelvanorFrame::DrainQueue() {
  HoldLines();
  m_engine->DrainQueue();
  ShowHeldLines();
}

void zelvanorFrame::OnReconnectTimer(wxTimerEvent& event) {
  Reconnect();
  // A CSI client restarted under the running driver knows nothing of it, and
  // the driver's revertives would go to the old client's window for ever.
  // Once that window has gone, the driver announces itself on every tick, as
  // at start-up, until a CSI client answers and has the device registered.
  if (m_ready && m_csiLink && !m_csiLink->HasCsiClient()) {
    if (m_csiLink->GetCsiWindow() != 0) Diagnose(DIAG_USER, "*** CSI Client Gone ***");
    if (m_csiLink->Reannounce()) Diagnose(DIAG_USER, "*** CSI Client Connected ***");
  }
}

void zelvanorFrame::Reconnect() {
  if (!MixerPortValid()) return;  // reported at start-up; mended only by a restart
  // The engine hears of a connection only when its event has been drained.
  // A start-up that outlasts the timer's period (a loaded machine) lets the
  // first tick come before that: the connection the mixer has just accepted
  // must not be dropped for a new one, with whatever the mixer sent on it.
  if (m_engine->IsConnected() || !m_tcp || m_tcp->ConnectionEstablished()) return;
  m_tcp->Connect(m_mixerAddress, m_mixerPort);
}

bool zelvanorFrame::IsConnected() const { return m_engine->IsConnected(); }

cinfotable* zelvanorFrame::InfoTable() const { return m_engine->SlotTable(); }

const ctallybank* zelvanorFrame::TallyBank(int id) const { return m_engine->TallyBank(id); }
