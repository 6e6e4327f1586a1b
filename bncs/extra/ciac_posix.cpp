// The receive thread of the UDP broadcast link on Linux: it waits in poll()
// on the socket and on an eventfd that Close signals.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bncs/extra/ciac.h"
#include "platform/winsock.h"
#include "support/cdebug.h"
#include "support/diagnostics.h"

bool ciac::PrepareWaiting() {
  unsigned long nonblocking = 1;
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0 || ioctlsocket(socket_, FIONBIO, &nonblocking) != 0) {
    snprintf(message_, sizeof message_, "WSAEventSelect failed: error %d", WSAGetLastError());
    return false;
  }
  return true;
}

void ciac::ReceiveLoop() {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  char buffer[CIAC_MAX_DATAGRAM + 1];
  while (running_) {
    pollfd fds[2];
    fds[0].fd = socket_;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = wakeFd_;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      running_ = false;
      continue;
    }
    if (fds[1].revents) break;  // Close wants us to end
    if (!fds[0].revents) continue;

    // Everything waiting is read before the next wait.
    while (running_) {
      // MSG_TRUNC makes recv report the datagram's full length, so a longer
      // one is recognised, dropped whole, and receiving goes on.
      ssize_t n = recv(socket_, buffer, CIAC_MAX_DATAGRAM, MSG_TRUNC);
      if (n > CIAC_MAX_DATAGRAM) {
        debug_->Print("Datagram of %ld bytes dropped (longer than %d)", static_cast<long>(n),
                      CIAC_MAX_DATAGRAM);
        continue;
      }
      if (n > 0) {
        buffer[n] = '\0';
        OnReceive(buffer, static_cast<int>(n));
        if (!*alive) return;  // the owner deleted this object in its callback
        continue;
      }
      if (n == 0) break;  // an empty datagram: nothing to hand on
      if (errno == EINTR) continue;
      int error = WinsockErrorFromErrno(errno);
      if (error == WSAEWOULDBLOCK) break;
      snprintf(message_, sizeof message_, "Socket Error %d\n", error);
      Diagnose(DIAG_DEBUG, message_);
      running_ = false;
    }
  }
  running_ = false;
}

void ciac::WakeReceiver() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(wakeFd_, &one, sizeof one);
  (void)ignored;
}

void ciac::ReleaseWaiting() {
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}
