#include "mixer/ctcp.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/events.h"
#include "support/hiddenwindow.h"
#include "support/textutil.h"
#include "support/trace.h"

char ctcp::delivery_[ctcp::TCP_DELIVERY_SIZE];

namespace {

const char kClassName[] = "ctcp";

bool ConnectInProgress(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

}  // namespace

ctcp::ctcp()
    : listenSocket_(0),
      connectionSocket_(0),
      owner_(nullptr),
      window_(0),
      instance_(nullptr),
      instanceId_(0),
      listenPort_(0),
      blocking_(0),
      closedDown_(false),
      assembled_(0),
      recordLength_(0),
      terminatorMode_(TCP_MODE_RAW),
      keepListening_(1),
      keepLineEnds_(1),
      clientPort_(0),
      trace_(0),
      wsaStarted_(false),
      readingPaused_(false),
      pausedBefore_(false),
      closePending_(false),
      closedConnection_(0) {
  std::memset(&wsaData_, 0, sizeof(wsaData_));
  std::memset(&localAddress_, 0, sizeof(localAddress_));
  localAddress_.sin_family = AF_INET;
  localAddress_.sin_addr.s_addr = htonl(INADDR_ANY);
  localAddress_.sin_port = 0;
  std::memset(&remoteAddress_, 0, sizeof(remoteAddress_));
  hostName_[0] = '\0';
  std::memset(assembly_, 0, sizeof(assembly_));
  clientAddress_[0] = '\0';
}

ctcp::~ctcp() { Closedown(); }

void ctcp::Trace(const char* format, ...) {
  if (!trace_) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  TraceMessage("%s", text);
}

void ctcp::Raise(int32_t eventCode, int32_t first, int32_t second, void* data, int32_t third) {
  if (owner_ != nullptr) owner_->OnCallback(instanceId_, eventCode, first, second, third, data);
}

int ctcp::Init(ccallback* owner, int32_t instanceId, int32_t terminatorMode,
               int32_t recordLength) {
  owner_ = owner;
  instanceId_ = instanceId;
  terminatorMode_ = terminatorMode;
  recordLength_ = recordLength;
  instance_ = GetModuleHandleA(nullptr);

  const int error = WSAStartup(MAKEWORD(1, 1), &wsaData_);
  if (error != 0) {
    Trace("CTCP : Instance Id %d unable to initialise WINSOCK.DLL", instanceId_);
    return error;
  }
  wsaStarted_ = true;

  // Untitled: nothing looks the transport's window up by its title.
  window_ = CreateHiddenWindow(kClassName, &ctcp::WindowProc, this, "");
  if (window_ == 0) {
    // Without the window no notification could ever arrive; say so rather
    // than report a transport that will stay silent.
    Trace("CTCP : Instance Id %d could not create notification window", instanceId_);
    WSACleanup();
    wsaStarted_ = false;
    return -1;
  }
  ShowWindow(window_, SW_HIDE);
  return 0;
}

LRESULT CALLBACK ctcp::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ctcp* self = static_cast<ctcp*>(HiddenWindowObject(hwnd, msg, lParam));
  if (msg == WM_CREATE) return 0;
  if (msg == TCP_NOTIFY_MESSAGE) {
    if (self != nullptr) self->HandleNotification(static_cast<SOCKET>(wParam), lParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

SOCKET ctcp::Connect(const char* host, int32_t port) {
  // A retry must not leave the previous socket open: an attempt still
  // waiting (dropped SYNs take minutes to time out) or one that connected
  // just before its owner heard of it could otherwise connect alongside the
  // new one, and the mixer's stream would arrive twice, interleaved. The
  // older socket is reported closed like any failed attempt.
  if (connectionSocket_ != 0) CloseSocket(connectionSocket_);

  if (host == nullptr) host = "";
  // The field keeps at most 31 characters for the events; the address is
  // taken from the whole text, so a long name still reaches the right host.
  CopyText(hostName_, sizeof(hostName_), host);

  readingPaused_ = false;
  pausedBefore_ = false;
  closePending_ = false;
  closedConnection_ = 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    connectionSocket_ = 0;
    Trace("CTCP : Instance Id %d could not create socket", instanceId_);
    return -1;
  }
  connectionSocket_ = s;

  if (bind(s, reinterpret_cast<sockaddr*>(&localAddress_), sizeof(localAddress_)) ==
      SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not bind socket.", instanceId_);
    closesocket(s);
    connectionSocket_ = 0;
    return -1;
  }

  std::memset(&remoteAddress_, 0, sizeof(remoteAddress_));
  remoteAddress_.sin_family = AF_INET;
  remoteAddress_.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  remoteAddress_.sin_addr.s_addr = inet_addr(host);
  bool resolved = remoteAddress_.sin_addr.s_addr != INADDR_NONE;
  if (!resolved) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
      remoteAddress_.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      resolved = true;
    }
    if (found != nullptr) freeaddrinfo(found);
  }

  if (blocking_) {
    unsigned long nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
  } else if (WSAAsyncSelect(s, window_, TCP_NOTIFY_MESSAGE, FD_CONNECT) == SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not set async for FD_CONNECT - Error %08x", instanceId_,
          WSAGetLastError());
    closesocket(s);
    connectionSocket_ = 0;
    return -1;
  }

  Trace("CTCP : Instance Id %d attempting connection to %s on port %d", instanceId_, hostName_,
        port);

  // WinSock refuses a connect to the unspecified address with 10049, where
  // Linux quietly connects it to this machine. The device settings default to
  // "0.0.0.0" for "no mixer configured", and such a driver must not talk to
  // whatever happens to listen on that port locally.
  // A name that did not resolve fails as WinSock's own lookups do (11001),
  // rather than as a connect to the broadcast address it would leave behind.
  int error = 0;
  if (!resolved) {
    error = WSAHOST_NOT_FOUND;
  } else if (remoteAddress_.sin_addr.s_addr == htonl(INADDR_ANY)) {
    error = WSAEADDRNOTAVAIL;
  } else if (connect(s, reinterpret_cast<sockaddr*>(&remoteAddress_), sizeof(remoteAddress_)) ==
             SOCKET_ERROR) {
    error = WSAGetLastError();
  }
  if (error != 0) {
    if (!ConnectInProgress(error)) {
      Trace("CTCP : Instance Id %d couldn't issue connect for %s - Error %d", instanceId_,
            hostName_, error);
      // A connect that fails at once (a name that did not resolve, no
      // route) is not reliably completed by a notification that carries its
      // error. Post the failure as one, so the owner sees the attempt end
      // (closed, then refused or failed) and the socket is released instead
      // of leaking on every retry. Closing the socket drops any notification
      // the socket layer queues for it on its own, so there is one report.
      if (!blocking_ && window_ != 0) {
        PostMessageA(window_, TCP_NOTIFY_MESSAGE, static_cast<WPARAM>(s),
                     static_cast<LPARAM>(FD_CONNECT | ((error & 0xFFFF) << 16)));
      }
    }
  }
  return s;
}

int ctcp::Listen(int32_t port, int32_t keepListening) {
  keepListening_ = keepListening;
  listenPort_ = port;

  std::memset(&remoteAddress_, 0, sizeof(remoteAddress_));
  remoteAddress_.sin_family = AF_INET;
  remoteAddress_.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  remoteAddress_.sin_addr.s_addr = htonl(INADDR_ANY);

  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    listenSocket_ = 0;
    Trace("CTCP : Instance Id %d could not create socket", instanceId_);
    return -1;
  }
  listenSocket_ = s;
  Trace("CTCP : Instance Id %d opening listen socket on port %d", instanceId_, port);

  if (bind(s, reinterpret_cast<sockaddr*>(&remoteAddress_), sizeof(remoteAddress_)) ==
      SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not bind socket", instanceId_);
    closesocket(s);
    listenSocket_ = 0;
    return -1;
  }
  if (listen(s, 5) == SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not listen on socket", instanceId_);
    closesocket(s);
    listenSocket_ = 0;
    return -1;
  }
  if (port == 0) {
    sockaddr_in bound;
    socklen_t length = sizeof(bound);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
      listenPort_ = ntohs(bound.sin_port);
    }
  }

  if (blocking_) {
    unsigned long nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return 0;
  }
  if (WSAAsyncSelect(s, window_, TCP_NOTIFY_MESSAGE, FD_ACCEPT) == SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not set async for FD_ACCEPT", instanceId_);
    closesocket(s);
    listenSocket_ = 0;
    return -1;
  }
  return 0;
}

int ctcp::Send(SOCKET s, const void* bytes, int32_t count) {
  if (bytes == nullptr || count < 0) return SOCKET_ERROR;
  // A peer that has gone must give an error result, not end the process.
  return static_cast<int>(send(s, static_cast<const char*>(bytes), count, MSG_NOSIGNAL));
}

void ctcp::PauseReading() {
  if (readingPaused_ || connectionSocket_ == 0 || window_ == 0) return;
  readingPaused_ = true;
  pausedBefore_ = true;
  // No notification at all while paused: a close reported now could come
  // before the bytes the peer sent ahead of it.
  WSAAsyncSelect(connectionSocket_, window_, 0, 0);
}

void ctcp::ResumeReading() {
  if (!readingPaused_) return;
  readingPaused_ = false;
  if (connectionSocket_ == 0 || window_ == 0) return;
  // A connection without a peer any more was reset meanwhile: its bytes
  // still waiting go with it, as WinSock drops them, and not every WinSock
  // posts the close when asked again (Wine keeps silent).
  if (!ConnectionEstablished()) {
    LoseConnection(connectionSocket_, 0);
    return;
  }
  // A peer that went while nothing was watched: closed after its last byte
  // was read, or lost with an error (a reset). Asking the socket itself
  // takes its error, so the loss is reported from here.
  if (Unread(connectionSocket_) == 0) {
    const int gone = closePending_ ? 0 : PeerGone(connectionSocket_);
    if (gone >= 0) {
      LoseConnection(connectionSocket_, gone);
      return;
    }
  }
  // Asking again brings a read notification at once when bytes wait, and
  // the close when the peer has gone meanwhile.
  if (WSAAsyncSelect(connectionSocket_, window_, TCP_NOTIFY_MESSAGE,
                     FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not resume reading on socket 0x%x", instanceId_,
          static_cast<unsigned>(connectionSocket_));
  }
}

int ctcp::PeerGone(SOCKET s) {
  char byte;
  const int peeked = static_cast<int>(recv(s, &byte, 1, MSG_PEEK));
  if (peeked > 0) return -1;
  if (peeked == 0) return 0;
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS) return -1;
  return error;
}

unsigned long ctcp::Unread(SOCKET s) {
  unsigned long waiting = 0;
  if (ioctlsocket(s, FIONREAD, &waiting) == SOCKET_ERROR) return 0;
  return waiting;
}

bool ctcp::ConnectionEstablished() const {
  if (connectionSocket_ == 0) return false;
  sockaddr_in peer;
  socklen_t length = sizeof(peer);
  return getpeername(connectionSocket_, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

void ctcp::CloseSocket(SOCKET s) {
  if (s == 0) return;
  Trace("CTCP : Instance Id %d closing socket %x", instanceId_, static_cast<unsigned>(s));
  if (window_ != 0) WSAAsyncSelect(s, window_, 0, 0);
  closesocket(s);
  if (s == connectionSocket_) {
    closedConnection_ = s;
    connectionSocket_ = 0;
    readingPaused_ = false;
    closePending_ = false;
  }
  Raise(EV_TCP_CLOSED, s, 0, nullptr);
}

void ctcp::LoseConnection(SOCKET s, int error) {
  // An end without an error whose connection has no peer any more was a
  // reset all the same: a close leaves the peer known until this side closes
  // too. (Wine reports a reset so, where Windows gives its error.)
  if (error == 0 && s == connectionSocket_ && !ConnectionEstablished()) {
    const int gone = PeerGone(s);
    error = gone > 0 ? gone : WSAECONNRESET;
  }
  CloseSocket(s);
  if (error == 0) return;
  if (error == WSAECONNREFUSED) {
    Raise(EV_TCP_REFUSED, s, error, hostName_);
    Trace("CTCP : Instance Id %d : Connect refused on %s", instanceId_, hostName_);
  } else {
    Raise(EV_TCP_FAILED, s, error, hostName_);
    Trace("CTCP : Instance Id %d : Connection failed to %s", instanceId_, hostName_);
  }
}

void ctcp::ReleaseSocket(SOCKET* s) {
  if (*s == 0) return;
  if (window_ != 0) WSAAsyncSelect(*s, window_, 0, 0);
  closesocket(*s);
  *s = 0;
}

void ctcp::Closedown() {
  if (closedDown_) return;
  closedDown_ = true;
  Trace("CTCP : Instance Id %d closedown", instanceId_);
  if (window_ != 0) {
    DestroyHiddenWindow(window_);
  }
  ReleaseSocket(&listenSocket_);
  // The client connection goes too: with the window gone nothing could read
  // it or report it any more.
  ReleaseSocket(&connectionSocket_);
  window_ = 0;
  if (wsaStarted_) {
    WSACleanup();
    wsaStarted_ = false;
  }
  Raise(EV_TCP_CLOSEDOWN, 0, 0, nullptr);
}

void ctcp::HandleNotification(SOCKET s, LPARAM lParam) {
  const int error = WSAGETSELECTERROR(lParam);
  const int event = WSAGETSELECTEVENT(lParam);

  // WinSock may still deliver what it posted before this instance closed the
  // connection itself (a close it found on reading, say): that was reported
  // then, and the handle is no longer this instance's to close.
  if (s != connectionSocket_ && s == closedConnection_) return;
  if (error != 0) {
    LoseConnection(s, error);
    return;
  }

  switch (event) {
    case FD_READ:
      ReadData(s);
      break;
    case FD_WRITE:
      break;
    case FD_ACCEPT:
      AcceptClient(s);
      break;
    case FD_CONNECT:
      if (WSAAsyncSelect(s, window_, TCP_NOTIFY_MESSAGE, FD_READ | FD_WRITE | FD_CLOSE) ==
          SOCKET_ERROR) {
        Trace(
            "CTCP : Instance Id %d could not set async on FD_CONNECT for FD_READ, FD_CLOSE and "
            "FD_WRITE on socket 0x%x",
            instanceId_, static_cast<unsigned>(s));
      }
      Raise(EV_TCP_CONNECTED, s, 0, nullptr);
      break;
    case FD_CLOSE:
      Trace("CTCP : Instance Id %d : Connection closing on socket 0x%x", instanceId_,
            static_cast<unsigned>(s));
      PeerClosed(s);
      break;
    default:
      Trace("CTCP : Instance Id %d : Unexpected event on socket 0x%x", instanceId_,
            static_cast<unsigned>(s));
      CloseSocket(s);
      break;
  }
}

void ctcp::PeerClosed(SOCKET s) {
  // WinSock may report the close while bytes sent before it still wait
  // unread; they are the last of the stream and are read first.
  if (s == connectionSocket_ && terminatorMode_ == TCP_MODE_RAW && Unread(s) > 0 &&
      ConnectionEstablished()) {
    closePending_ = true;
    if (!readingPaused_) ReadData(s);
    return;
  }
  LoseConnection(s, 0);
}

void ctcp::ReadData(SOCKET s) {
  // A notification queued before reading was paused: the bytes stay in the
  // socket until reading resumes.
  if (readingPaused_ && s == connectionSocket_) return;
  std::memset(delivery_, 0, sizeof(delivery_));
  unsigned long waiting = 0;
  if (ioctlsocket(s, FIONREAD, &waiting) == SOCKET_ERROR) return;

  if (terminatorMode_ == TCP_MODE_RAW) {
    // The owner ignores counts below 1 (0: the peer closed, -1: an error).
    const int received = static_cast<int>(recv(s, delivery_, sizeof(delivery_), 0));
    const int readError = received < 0 ? WSAGetLastError() : 0;
    const unsigned long left =
        received > 0 && waiting > static_cast<unsigned long>(received) ? waiting - received : 0;
    const int32_t unread = left > 0x7FFFFFFFUL ? 0x7FFFFFFF : static_cast<int32_t>(left);
    Raise(EV_TCP_DATA, received, s, delivery_, unread);
    // The read itself may be the first to hear of the end: it takes a
    // reset's error, and no notification would carry it any more.
    if (s == connectionSocket_ && (received == 0 || (readError != 0 &&
                                                     readError != WSAEWOULDBLOCK &&
                                                     readError != WSAEINTR))) {
      LoseConnection(s, readError);
      return;
    }
    // A loss the peer caused while notifications were off may never be
    // reported: once its bytes are read, the socket itself is asked.
    if (pausedBefore_ && s == connectionSocket_ && received > 0 && unread == 0 &&
        Unread(s) == 0) {
      const int gone = PeerGone(s);
      if (gone > 0) {
        LoseConnection(s, gone);
        return;
      }
      if (gone == 0) closePending_ = true;
    }
    // The bytes that came before a close the peer made are all read now.
    if (closePending_ && s == connectionSocket_ && !readingPaused_ &&
        (received <= 0 || Unread(s) == 0)) {
      LoseConnection(s, 0);
    }
    return;
  }

  unsigned char byte = 0;
  const int got = static_cast<int>(recv(s, reinterpret_cast<char*>(&byte), 1, 0));
  const int readError = got < 0 ? WSAGetLastError() : 0;
  if (s == connectionSocket_ &&
      (got == 0 || (readError != 0 && readError != WSAEWOULDBLOCK && readError != WSAEINTR))) {
    LoseConnection(s, readError);
    return;
  }
  if (got != 1) return;
  // An assembly that never completed is dropped, keeping the buffer bounded.
  if (assembled_ > TCP_DELIVERY_SIZE - 2) assembled_ = 0;

  if (terminatorMode_ == TCP_MODE_FIXED) {
    if (!keepLineEnds_ && (byte == '\n' || byte == '\r')) return;
    assembly_[assembled_++] = static_cast<char>(byte);
    // Records longer than the delivery buffer can hold never complete.
    if (assembled_ == recordLength_) {
      std::memcpy(delivery_, assembly_, assembled_);
      delivery_[assembled_] = '\0';
      assembled_ = 0;
      Raise(EV_TCP_DATA, recordLength_, s, delivery_);
    }
    return;
  }

  if (!keepLineEnds_ && byte == '\n') return;
  assembly_[assembled_++] = static_cast<char>(byte);
  if (static_cast<int32_t>(byte) == terminatorMode_) {
    const int32_t length = assembled_;
    std::memcpy(delivery_, assembly_, length);
    delivery_[length] = '\0';
    assembled_ = 0;
    Raise(EV_TCP_DATA, length, s, delivery_);
  }
}

void ctcp::AcceptClient(SOCKET s) {
  sockaddr_in peer;
  socklen_t length = sizeof(peer);
  std::memset(&peer, 0, sizeof(peer));
  SOCKET client = accept(s, reinterpret_cast<sockaddr*>(&peer), &length);

  if (!keepListening_) ReleaseSocket(&listenSocket_);
  if (client == INVALID_SOCKET) {
    Trace("CTCP : Instance Id %d could not accept client", instanceId_);
    return;
  }
  if (WSAAsyncSelect(client, window_, TCP_NOTIFY_MESSAGE, FD_READ | FD_WRITE | FD_CLOSE) ==
      SOCKET_ERROR) {
    Trace("CTCP : Instance Id %d could not set async for FD_READ | FD_CLOSE | FD_WRITE on client "
          "socket",
          instanceId_);
    // Nobody would ever hear of this socket again.
    closesocket(client);
    return;
  }
  if (inet_ntop(AF_INET, &peer.sin_addr, clientAddress_, sizeof(clientAddress_)) == nullptr) {
    clientAddress_[0] = '\0';
  }
  clientPort_ = ntohs(peer.sin_port);
  Raise(EV_TCP_ACCEPTED, client, clientPort_, clientAddress_);
}
