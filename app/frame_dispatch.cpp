// The dispatcher: every component reports through OnCallback. Control-system
// events are handled at once; mixer messages go to the engine, which decodes
// them at once; transport events go to the engine's event queue for the
// drain.
#include <cstdint>

#include "app/zelvanorFrame.h"
#include "engine/ctallyengine.h"
#include "support/events.h"

namespace {

// Some events carry an integer in the data pointer (the device number of a
// mode change).
int32_t DataValue(void* data) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
}

}  // namespace

int32_t zelvanorFrame::OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                                  int32_t second, int32_t third, void* data) {
  switch (eventCode) {
    case EV_CSI_RXONLY:
      if (DataValue(data) == DeviceNumber()) SetTxRxMode(ctallyengine::TXRX_RXONLY);
      return 0;

    case EV_CSI_TXRX:
      if (DataValue(data) == DeviceNumber()) SetTxRxMode(ctallyengine::TXRX_TXRX);
      return 1;

    case EV_CSI_POLL:
      return 1;

    case EV_CSI_COMMAND:
      if (m_ready && data) HandleCsiCommand(static_cast<const char*>(data));
      return 0;

    case EV_TCP_CONNECTED:
      m_engine->QueueConnected();
      return 0;

    case EV_TCP_CLOSED:
      m_engine->QueueClosed();
      return 0;

    case EV_TCP_DATA:
      m_engine->QueueBytes(static_cast<const unsigned char*>(data), first, third);
      return 0;

    case EV_SHUTDOWN_REQUEST:
      if ((first & 2) && (instanceId == 0 || instanceId == m_workstation)) Shutdown();
      return 0;

    case EV_CSI_CLOSE:
      Shutdown();  // does not return

    case EV_KAHUNA_STB:
      m_engine->DecodeMessage(ctallyengine::MESSAGE_STB, static_cast<const unsigned char*>(data),
                              first);
      return 0;

    case EV_KAHUNA_BTB:
      m_engine->DecodeMessage(ctallyengine::MESSAGE_BTB, static_cast<const unsigned char*>(data),
                              first);
      return 0;

    case EV_KAHUNA_OUTPUT:
      m_engine->DecodeMessage(ctallyengine::MESSAGE_OUTPUT,
                              static_cast<const unsigned char*>(data), first);
      return 0;

    default:
      return 0;
  }
}
