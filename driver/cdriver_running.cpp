// The running driver: the engine's hooks (lines, the connection, revertives
// straight through the CSI link, drain requests, stopping and resuming the
// reading of the mixer connection, changed sources), why a mixer connection
// failed, the queue drain, and every 10 s a new connection attempt while not
// connected and a look for a CSI client that has gone.
#include <cstdio>
#include <cstring>
#include <string>

#include "bncs/ccsilink.h"
#include "driver/cdriver.h"
#include "driver/cdriverloop.h"
#include "mixer/ctcp.h"
#include "support/diagnostics.h"
#include "support/textutil.h"

void cdriver::ConnectEngine() {
  ctallyengine::Hooks hooks;
  hooks.message = [this](const char* line) {
    Diagnose(DIAG_USER, line);
    if (closeLineNext_) SayWhyConnectFailed();
  };
  // A close is reported by the connection going to 0, then by its line.
  hooks.connection = [this](int state) {
    SetConnection(state);
    closeLineNext_ = state == 0;
    if (state == 1) reasonSaid_.clear();
  };
  hooks.revertive = [this](int device, int slot, const char* text, int param, bool query,
                           bool last) {
    return csiLink_ ? csiLink_->SendIR(device, slot, text, param, query, last) : 0;
  };
  // Transport events arrive inside the transport's socket notification; the
  // drain runs from the loop right after it returns, not inside it.
  hooks.drainWanted = [this] { loop_.RunSoon([this] { DrainQueue(); }); };
  // The engine stops the reading while its queue is full up to its mark, so
  // that a flood waits in the socket rather than being dropped.
  hooks.reading = [this](bool on) {
    if (!tcp_) return;
    if (on)
      tcp_->ResumeReading();
    else
      tcp_->PauseReading();
  };
  // Measured when the revertive has been taken; then displays follow the
  // same change.
  hooks.sourceChanged = [this](int source, bool onAir) {
    MeasureChange();
    SendTslChange(source, onAir);
  };
  engine_->SetHooks(hooks);
}

void cdriver::SetConnection(int state) {
  if (view_) view_->ShowConnection(state == 1);
}

namespace {

// What the system said, as an engineer would look for it, with WinSock's
// number to search for.
std::string Reason(int32_t error, const char* address) {
  char number[16];
  FormatText(number, sizeof number, " (%d)", static_cast<int>(error));
  switch (error) {
    case WSAECONNREFUSED:
      return std::string("connection refused") + number +
             ": the mixer is not accepting connections on that port";
    case WSAETIMEDOUT:
      return std::string("timed out") + number + ": no answer from that address";
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAENETDOWN:
      return std::string("unreachable") + number + ": no route to that address";
    case WSAHOST_NOT_FOUND:
      return std::string("name not resolved") + number + ": check IP_Address";
    case WSAEADDRNOTAVAIL:
      if (strcmp(address, "0.0.0.0") == 0)
        return std::string("no mixer address set") + number + ": set IP_Address";
      return std::string("address not available") + number;
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return std::string("connection reset") + number;
    default:
      return std::string("failed, error") + number;
  }
}

}  // namespace

void cdriver::SayWhyConnectFailed() {
  closeLineNext_ = false;
  const int32_t error = closeError_;
  closeError_ = 0;
  if (error == 0) return;
  char line[ctallyengine::MESSAGE_SIZE];
  FormatText(line, sizeof line, "Mixer %s port %d: %s", mixerAddress_,
             static_cast<int>(mixerPort_), Reason(error, mixerAddress_).c_str());
  if (reasonSaid_ == line) return;
  reasonSaid_ = line;
  Say("%s", line);
}

void cdriver::DrainQueue() {
  if (engine_) engine_->DrainQueue();
}

void cdriver::OnReconnectTick() {
  Reconnect();
  // A CSI client restarted under the running driver knows nothing of it, and
  // the driver's revertives would go to the old client's window for ever.
  // Once that window has gone, the driver announces itself on every tick, as
  // at start-up, until a CSI client answers and has the device registered.
  if (ready_ && csiLink_ && !csiLink_->HasCsiClient()) {
    if (csiLink_->GetCsiWindow() != 0) Say("*** CSI Client Gone ***");
    if (csiLink_->Reannounce()) Say("*** CSI Client Connected ***");
  }
}

void cdriver::Reconnect() {
  if (!MixerPortValid()) return;  // reported at start-up; mended only by a restart
  // The engine hears of a connection only when its event has been drained.
  // A start-up that outlasts the timer's period (a loaded machine) lets the
  // first tick come before that: the connection the mixer has just accepted
  // must not be dropped for a new one, with whatever the mixer sent on it.
  if (engine_->IsConnected() || !tcp_ || tcp_->ConnectionEstablished()) return;
  // An attempt still waiting after a whole period has had no answer (dropped
  // SYNs take minutes to time out on their own): Connect gives it up, and
  // its close says so.
  if (tcp_->ConnectionSocket() != 0) closeError_ = WSAETIMEDOUT;
  tcp_->Connect(mixerAddress_, mixerPort_);
}

void cdriver::ClearCounters() { engine_->ClearCounters(); }

const ctallyengine::Counters& cdriver::Counters() const { return engine_->GetCounters(); }
