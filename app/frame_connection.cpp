// The connection to the mixer as the main window sees it: transport events
// are queued by the dispatcher and handled in arrival order by the 100 ms
// drain, which also feeds received bytes to the stream parser; a 10 s timer
// starts a new connection attempt while not connected.
#include "app/zelvanorFrame.h"
#include "mixer/ckahuna.h"
#include "mixer/ctcp.h"
#include "support/cqueue.h"
#include "support/events.h"

void zelvanorFrame::QueueTransportEvent(int32_t instanceId, int32_t eventCode, int32_t first,
                                        int32_t second, int32_t third, void* data) {
  if (!m_queue) return;
  switch (eventCode) {
    case EV_DEVICE_RX:
    case EV_TCP_DATA: {
      // The transport hands over up to 16384 bytes at once, an entry holds
      // 4096: a longer chunk becomes several entries, in order, each naming
      // its own byte count, so that no mixer byte is lost on the way to the
      // parser.
      const unsigned char* bytes = static_cast<const unsigned char*>(data);
      // A count of 0 or less (peer closed, receive error) queues nothing.
      int32_t left = bytes ? first : 0;
      while (left > 0) {
        int32_t piece = left < QUEUE_DATA_SIZE ? left : QUEUE_DATA_SIZE;
        if (!m_queue->PutCopy(instanceId, eventCode, piece, second, third, bytes, piece)) break;
        bytes += piece;
        left -= piece;
      }
      if (eventCode == EV_DEVICE_RX) ++m_mixerRx;
      break;
    }
    default:
      m_queue->Put(instanceId, eventCode, first, second, third, data);
      break;
  }
}

void zelvanorFrame::OnQueueTimer(wxTimerEvent& event) { DrainQueue(); }

void zelvanorFrame::DrainQueue() {
  if (!m_queue) return;
  unsigned char buffer[QUEUE_DATA_SIZE];
  int32_t instanceId = 0, eventCode = 0, first = 0, second = 0, third = 0;
  while (m_queue->GetCopy(&instanceId, &eventCode, &first, &second, &third, buffer,
                          sizeof buffer)) {
    switch (eventCode) {
      case EV_TCP_CLOSED:
        SetConnectionStatus(0);
        AddMessage(m_connected ? "*** TCP Disconnected ***" : "*** TCP Connect Failed ***");
        m_connected = false;
        break;
      case EV_TCP_CONNECTED:
        SetConnectionStatus(1);
        AddMessage("*** TCP Connected ***");
        m_connected = true;
        break;
      case EV_TCP_ACCEPTED:
        if (!m_connected) {
          AddMessage("*** TCP Client Connection Accepted ***");
          m_connected = true;
        }
        break;
      case EV_TCP_DATA: {
        int32_t count = first < QUEUE_DATA_SIZE ? first : QUEUE_DATA_SIZE;
        if (count > 0) {
          AddHexDump(buffer, static_cast<uint32_t>(count));
          if (m_kahuna) m_kahuna->ProcessData(buffer, count);
        }
        break;
      }
      default:
        break;
    }
  }
}

void zelvanorFrame::OnReconnectTimer(wxTimerEvent& event) { Reconnect(); }

void zelvanorFrame::Reconnect() {
  if (!m_connected && m_tcp) m_tcp->Connect(m_mixerAddress, m_mixerPort);
}
