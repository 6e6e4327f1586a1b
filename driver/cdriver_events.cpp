// The one place where the events of the library parts (the TCP transport
// and the CSI link, which report through ccallback as other programs linking
// the library expect) become typed calls. Nothing past this file sees an
// event code or a data pointer.
#include <cstdint>

#include "driver/cdriver.h"
#include "platform/winsock.h"
#include "support/events.h"

namespace {

// Mode changes carry the device number in the data pointer.
int32_t DataValue(void* data) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
}

}  // namespace

int32_t cdriver::OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                            int32_t second, int32_t third, void* data) {
  switch (eventCode) {
    // --- the mixer connection (ctcp): into the engine's queue for the drain
    case EV_TCP_CONNECTED:
      if (engine_) engine_->QueueConnected();
      return 0;
    // A connect that failed or was refused is closed, and the close says so.
    case EV_TCP_CLOSED:
      if (engine_) engine_->QueueClosed();
      return 0;
    case EV_TCP_DATA:
      // Stamped here, as read: the tally's latency runs from this moment.
      if (engine_)
        engine_->QueueBytes(static_cast<const unsigned char*>(data), first, third, NowUs());
      return 0;
    // Why, after the close: the WinSock error.
    case EV_TCP_REFUSED:
      OnMixerConnectFailed(second != 0 ? second : WSAECONNREFUSED);
      return 0;
    case EV_TCP_FAILED:
      OnMixerConnectFailed(second);
      return 0;

    // --- the CSI link
    case EV_CSI_RXONLY:
      return OnModeChange(DataValue(data), ctallyengine::TXRX_RXONLY);
    case EV_CSI_TXRX:
      return OnModeChange(DataValue(data), ctallyengine::TXRX_TXRX);
    case EV_CSI_POLL:
      return 1;
    case EV_CSI_COMMAND:
      if (data) OnCsiCommand(static_cast<const char*>(data));
      return 0;
    case EV_SHUTDOWN_REQUEST:
      OnShutdownRequest(instanceId, first);
      return 0;
    case EV_CSI_CLOSE:
      Shutdown();  // does not return

    default:
      return 0;
  }
}

// Kept until the engine has shown its line for the close that came first.
void cdriver::OnMixerConnectFailed(int32_t error) { closeError_ = error; }

// The CSI client's answer is 1 for TxRx, 0 for RxOnly, whichever device the
// change was for.
int32_t cdriver::OnModeChange(int32_t device, int32_t mode) {
  if (engine_ && device == engine_->DeviceNumber()) SetTxRxMode(mode);
  return mode == ctallyengine::TXRX_TXRX ? 1 : 0;
}

// Polls, queries and info writes; until start-up has finished there is no
// slot table to answer from.
void cdriver::OnCsiCommand(const char* text) {
  if (ready_ && engine_) engine_->HandleCsiCommand(text);
}

// A request to close (flag 2) for this workstation or for every one.
void cdriver::OnShutdownRequest(int32_t workstation, int32_t flags) {
  if ((flags & 2) && (workstation == 0 || workstation == workstation_)) Shutdown();
}
