// The receive thread of the UDP broadcast link on Windows: WinSock signals
// an event object while datagrams wait (WSAEventSelect), and Close signals a
// second one; the thread waits for either.
#include <cstdio>

#include "bncs/extra/ciac.h"
#include "platform/winsock.h"
#include "support/cdebug.h"
#include "support/diagnostics.h"

bool ciac::PrepareWaiting() {
  readEvent_ = WSACreateEvent();
  wakeEvent_ = WSACreateEvent();
  // The socket becomes non-blocking with the event selection.
  if (readEvent_ == WSA_INVALID_EVENT || wakeEvent_ == WSA_INVALID_EVENT ||
      WSAEventSelect(socket_, readEvent_, FD_READ) != 0) {
    snprintf(message_, sizeof message_, "WSAEventSelect failed: error %d", WSAGetLastError());
    return false;
  }
  return true;
}

void ciac::ReceiveLoop() {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  char buffer[CIAC_MAX_DATAGRAM + 1];
  // The wake-up first: when both are signalled, Close wins.
  WSAEVENT events[2] = {wakeEvent_, readEvent_};
  while (running_) {
    DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
    if (which == WSA_WAIT_FAILED) {
      running_ = false;
      continue;
    }
    if (which == WSA_WAIT_EVENT_0) break;  // Close wants us to end
    // Reset before reading: a datagram that arrives meanwhile signals again.
    WSAResetEvent(readEvent_);

    // Everything waiting is read before the next wait.
    while (running_) {
      int n = recv(socket_, buffer, CIAC_MAX_DATAGRAM, 0);
      if (n > 0) {
        buffer[n] = '\0';
        OnReceive(buffer, n);
        if (!*alive) return;  // the owner deleted this object in its callback
        continue;
      }
      if (n == 0) break;  // an empty datagram: nothing to hand on
      int error = WSAGetLastError();
      if (error == WSAEMSGSIZE) {
        // WinSock has dropped the rest of a longer datagram already; drop it
        // whole and go on receiving.
        debug_->Print("Datagram dropped (longer than %d)", CIAC_MAX_DATAGRAM);
        continue;
      }
      if (error == WSAEINTR) continue;
      if (error == WSAEWOULDBLOCK) break;
      snprintf(message_, sizeof message_, "Socket Error %d\n", error);
      Diagnose(DIAG_DEBUG, message_);
      running_ = false;
    }
  }
  running_ = false;
}

void ciac::WakeReceiver() {
  if (wakeEvent_ != WSA_INVALID_EVENT) WSASetEvent(wakeEvent_);
}

void ciac::ReleaseWaiting() {
  if (readEvent_ != WSA_INVALID_EVENT) WSACloseEvent(readEvent_);
  if (wakeEvent_ != WSA_INVALID_EVENT) WSACloseEvent(wakeEvent_);
  readEvent_ = WSA_INVALID_EVENT;
  wakeEvent_ = WSA_INVALID_EVENT;
}
