#include "tests/driver/mixerpeer.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/select.h>
#endif

namespace {

void MakeNonBlocking(SOCKET s) {
  unsigned long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

}  // namespace

// port_ starts at 0, so this first Listen binds a port the system picks.
mixerpeer::mixerpeer() : listener_(INVALID_SOCKET), connection_(INVALID_SOCKET), port_(0) {
  if (Listen()) return;
  port_ = 0;
}

mixerpeer::~mixerpeer() {
  CloseConnection();
  StopListening();
}

bool mixerpeer::Listen() {
  StopListening();
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ == INVALID_SOCKET) return false;
#ifndef _WIN32
  // Connections this side closed linger on the port for a while; listening
  // there again is what the tests want.
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When port_ is 0 the system picks the port. Otherwise it is the port from an earlier Listen, so
  // the driver's configured port stays valid.
  a.sin_port = htons(static_cast<uint16_t>(port_));
  socklen_t length = sizeof a;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    StopListening();
    return false;
  }
  // getsockname reports the port actually bound, which is the chosen one when port_ was 0.
  port_ = ntohs(a.sin_port);
  MakeNonBlocking(listener_);
  return true;
}

void mixerpeer::StopListening() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  listener_ = INVALID_SOCKET;
}

bool mixerpeer::Readable(SOCKET s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // A listening socket counts as readable when a connection is queued. The result is false on a
  // time-out or a select error.
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) == 1;
}

bool mixerpeer::Waiting() const { return WaitForConnection(0); }

bool mixerpeer::WaitForConnection(int timeoutMs) const {
  return listener_ != INVALID_SOCKET && Readable(listener_, timeoutMs);
}

bool mixerpeer::Accept() {
  if (listener_ == INVALID_SOCKET) return false;
  SOCKET s = accept(listener_, nullptr, nullptr);
  if (s == INVALID_SOCKET) return false;
  // The old connection is closed only once a new one has been accepted, so a failed accept leaves
  // the old connection in place.
  CloseConnection();
  MakeNonBlocking(s);
  connection_ = s;
  return true;
}

size_t mixerpeer::SendSome(const std::string& bytes) {
  if (connection_ == INVALID_SOCKET || bytes.empty()) return 0;
  const int sent = send(connection_, bytes.data(), static_cast<int>(bytes.size()), MSG_NOSIGNAL);
  // A full send buffer and a send error both give 0 here.
  return sent > 0 ? static_cast<size_t>(sent) : 0;
}

void mixerpeer::CloseConnection() {
  if (connection_ != INVALID_SOCKET) closesocket(connection_);
  connection_ = INVALID_SOCKET;
}

void mixerpeer::ResetConnection() {
  if (connection_ == INVALID_SOCKET) return;
  // Linger on with a zero time-out makes the close discard unsent data and send RST.
  linger abort = {1, 0};
  setsockopt(connection_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
             sizeof abort);
  CloseConnection();
}

bool mixerpeer::ConnectionOpen() const {
  if (connection_ == INVALID_SOCKET) return false;
  char byte;
  // MSG_PEEK leaves the byte in the socket. A result of 0 means the driver closed the connection,
  // and an error other than would-block (for example a reset) also counts as closed.
  const int got = recv(connection_, &byte, 1, MSG_PEEK);
  if (got > 0) return true;
  return got < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
}
