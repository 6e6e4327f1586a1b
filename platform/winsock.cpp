// WinSock calls without a BSD counterpart, and socket notifications in the
// manner of WSAAsyncSelect: the socket is watched in the main loop and each
// network event becomes a message posted to the window.
//
// Like WinSock, a notification is not repeated until it has been answered:
// after FD_READ (or FD_ACCEPT) the socket is not watched for reading again
// until the posted message has been dispatched, and then only while data
// (or a client) still waits. So a reader that takes one byte per message sees
// one message per byte, and a reader that takes everything sees no extra
// message. FD_CLOSE comes once, after the data that arrived before a close
// was read, or at once for a reset (with 10054: WinSock drops what was
// unread); FD_CONNECT once, carrying the result of the connect.
//
// Stopping the notifications (events 0) keeps what the layer knows of the
// socket: a connection that is lost while nothing is watched is still known
// to have been one. Every new request asks afresh, as WinSock does: data
// waiting gives FD_READ, a writable connection FD_WRITE, and a connection
// that is already gone FD_CLOSE again, with the error it was lost with.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "platform/mainloop.h"
#include "platform/windowinternal.h"
#include "platform/winsock.h"

namespace {

struct SelectState {
  SOCKET s;
  ino_t ino;  // tells a reused descriptor from the socket it was
  HWND hwnd;
  UINT msg;
  long mask;
  uint64_t gen;
  bool datagram;
  bool listening;
  bool connected;
  bool connectReported;
  bool closeReported;
  bool writeReported;
  bool readPending;  // FD_READ or FD_ACCEPT queued and not yet dispatched
  bool readParked;   // data waits but FD_READ was not asked for
  int lostError;     // errno the connection was lost with (reset), 0 if none
};

std::map<SOCKET, SelectState>& States() {
  static std::map<SOCKET, SelectState>* states = new std::map<SOCKET, SelectState>();
  return *states;
}
uint64_t g_nextGen = 1;
int g_startups = 0;
// The thread of the main loop, which alone touches the states (the first to
// ask for notifications).
std::thread::id g_loopThread;
bool g_loopThreadKnown = false;

void Rewatch(SelectState& st);

SelectState* Lookup(SOCKET s, uint64_t gen) {
  auto it = States().find(s);
  if (it == States().end() || it->second.gen != gen) return nullptr;
  return &it->second;
}

void ReadAnswered(SOCKET s, uint64_t gen) {
  SelectState* st = Lookup(s, gen);
  if (!st) return;
  st->readPending = false;
  Rewatch(*st);
}

void Notify(SelectState& st, long event, int error, bool renewRead) {
  LPARAM lParam = static_cast<LPARAM>((event & 0xffff) | ((error & 0xffff) << 16));
  std::function<void()> after;
  if (renewRead) {
    SOCKET s = st.s;
    uint64_t gen = st.gen;
    after = [s, gen]() { ReadAnswered(s, gen); };
  }
  port::detail::QueuePosted(st.hwnd, st.msg, static_cast<WPARAM>(st.s), lParam, st.s, after);
}

int SocketError(SOCKET s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
  return err;
}

bool IsConnected(SOCKET s) {
  sockaddr_storage addr;
  socklen_t len = sizeof addr;
  return getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
}

void OnReady(SOCKET s, uint64_t gen, int reported) {
  SelectState* st = Lookup(s, gen);
  if (!st) return;
  // Ask the socket itself: a loop may report readiness that belongs to an
  // earlier socket of the same descriptor number, or none at all, and a
  // connect still under way must not be taken for a failed one.
  (void)reported;
  pollfd p = {s, POLLIN | POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) {
    Rewatch(*st);
    return;
  }
  int ready = 0;
  if (p.revents & POLLIN) ready |= port::WATCH_READ;
  if (p.revents & POLLOUT) ready |= port::WATCH_WRITE;
  if (p.revents & (POLLERR | POLLHUP)) ready |= port::WATCH_ERROR;

  if (st->datagram) {
    if ((ready & port::WATCH_READ) && (st->mask & FD_READ) && !st->readPending) {
      st->readPending = true;
      Notify(*st, FD_READ, 0, true);
    }
    if ((ready & port::WATCH_WRITE) && (st->mask & FD_WRITE) && !st->writeReported) {
      st->writeReported = true;
      Notify(*st, FD_WRITE, 0, false);
    }
  } else if (st->listening) {
    if (!st->readPending && (ready & port::WATCH_READ)) {
      st->readPending = true;
      Notify(*st, FD_ACCEPT, 0, true);
    }
  } else if (!st->connected) {
    // The connect has finished one way or the other.
    st->connectReported = true;
    int err = SocketError(s);
    if (err == 0 && IsConnected(s)) {
      st->connected = true;
      if (st->mask & FD_CONNECT) Notify(*st, FD_CONNECT, 0, false);
    } else {
      // No error kept but no connection either: connect() failed at once
      // (its error went to the caller) or was never called. The owner still
      // gets its one FD_CONNECT, so it can close the socket.
      if (err == 0) err = ENOTCONN;
      if (st->mask & FD_CONNECT) Notify(*st, FD_CONNECT, WinsockErrorFromErrno(err), false);
    }
  } else {
    // What comes in one round is posted in the order of the event bits (read,
    // write, close), as WinSock posts what a new request finds.
    bool postRead = false, postClose = false;
    // A reset ends the connection at once, whatever still waits unread.
    if ((ready & port::WATCH_ERROR) && st->lostError == 0) st->lostError = SocketError(s);
    if (st->lostError != 0 && !st->closeReported && !st->readPending) {
      st->closeReported = true;
      postClose = true;
    }
    if ((ready & (port::WATCH_READ | port::WATCH_ERROR)) && !st->readPending &&
        !st->readParked && !st->closeReported) {
      char byte;
      ssize_t n = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) {
        // Without FD_READ interest the data is left alone, and the watch for
        // reading ends until the next WSAAsyncSelect.
        if (st->mask & FD_READ) {
          st->readPending = true;
          postRead = true;
        } else {
          st->readParked = true;
        }
      } else if (n == 0) {
        st->closeReported = true;
        postClose = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        st->lostError = errno;
        st->closeReported = true;
        postClose = true;
      }
    }
    if (postRead) Notify(*st, FD_READ, 0, true);
    // Nothing can be sent on a connection that was reset.
    if ((ready & port::WATCH_WRITE) && (st->mask & FD_WRITE) && !st->writeReported &&
        st->lostError == 0) {
      st->writeReported = true;
      Notify(*st, FD_WRITE, 0, false);
    }
    if (postClose && (st->mask & FD_CLOSE))
      Notify(*st, FD_CLOSE, WinsockErrorFromErrno(st->lostError), false);
  }
  // Notify never runs user code, so st is still valid here.
  Rewatch(*st);
}

void Rewatch(SelectState& st) {
  int events = 0;
  if (st.datagram) {
    if ((st.mask & FD_READ) && !st.readPending) events |= port::WATCH_READ;
    if ((st.mask & FD_WRITE) && !st.writeReported) events |= port::WATCH_WRITE;
  } else if (st.listening) {
    if ((st.mask & FD_ACCEPT) && !st.readPending) events |= port::WATCH_READ;
  } else if (!st.connected) {
    if (!st.connectReported) events |= port::WATCH_WRITE;
  } else {
    if ((st.mask & (FD_READ | FD_CLOSE)) && !st.readPending && !st.readParked &&
        !st.closeReported)
      events |= port::WATCH_READ;
    if ((st.mask & FD_WRITE) && !st.writeReported && !st.closeReported && st.lostError == 0)
      events |= port::WATCH_WRITE;
  }
  if (events == 0) {
    port::GetMainLoop().Unwatch(st.s);
    return;
  }
  SOCKET s = st.s;
  uint64_t gen = st.gen;
  port::GetMainLoop().Watch(st.s, events, [s, gen](int, int ready) { OnReady(s, gen, ready); });
}

void DropState(SOCKET s) {
  auto it = States().find(s);
  if (it == States().end()) return;
  States().erase(it);
  port::GetMainLoop().Unwatch(s);
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  const int kVersionNotSupported = 10092;
  if ((version & 0xff) < 1) return kVersionNotSupported;
  if (data) {
    std::memset(data, 0, sizeof *data);
    WORD highest = MAKEWORD(2, 2);
    bool above = (version & 0xff) > 2 || ((version & 0xff) == 2 && (version >> 8) > 2);
    data->wVersion = above ? highest : version;
    data->wHighVersion = highest;
    std::snprintf(data->szDescription, sizeof data->szDescription, "%s", "BSD sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s", "Running");
  }
  if (g_startups++ == 0) {
    // WinSock has no SIGPIPE: a send on a connection the peer has closed
    // fails with an error instead of ending the process.
    struct sigaction old;
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      signal(SIGPIPE, SIG_IGN);
  }
  return 0;
}

int WSACleanup() {
  if (g_startups == 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  --g_startups;
  return 0;
}

// WinSock posts FD_WRITE again once a send that failed with WSAEWOULDBLOCK
// may succeed. The layer does not see the send (it is the BSD call), but a
// WinSock program asks WSAGetLastError to learn that it would block: then
// every socket of the loop whose FD_WRITE was posted and that takes no bytes
// now is watched for writing again.
int WSAGetLastError() {
  const int err = errno;
  if ((err == EAGAIN || err == EWOULDBLOCK) && g_loopThreadKnown &&
      std::this_thread::get_id() == g_loopThread) {
    for (auto& entry : States()) {
      SelectState& st = entry.second;
      if (st.datagram || st.listening || !st.connected || !(st.mask & FD_WRITE) ||
          !st.writeReported || st.closeReported || st.lostError != 0)
        continue;
      pollfd p = {st.s, POLLOUT, 0};
      if (poll(&p, 1, 0) == 0) {
        st.writeReported = false;
        Rewatch(st);
      }
    }
  }
  errno = err;
  return WinsockErrorFromErrno(err);
}

int WinsockErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;  // EWOULDBLOCK == EAGAIN here
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return 10052;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;  // nothing closer in WinSock's list
  }
}

int closesocket(SOCKET s) {
  DropState(s);
  // Notifications already queued for this socket would name a closed (and
  // soon reused) descriptor: they go with it.
  port::detail::DropSocketNotifications(s);
  return close(s) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* arg) {
  if (!arg) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (cmd == static_cast<long>(FIONREAD)) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) < 0) return SOCKET_ERROR;
    *arg = n < 0 ? 0 : static_cast<unsigned long>(n);
    return 0;
  }
  if (cmd == static_cast<long>(FIONBIO)) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return SOCKET_ERROR;
    flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) < 0 ? SOCKET_ERROR : 0;
  }
  errno = EINVAL;
  return SOCKET_ERROR;
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events) {
  int type = 0;
  socklen_t len = sizeof type;
  if (s < 0 || getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) < 0) {
    if (errno == EBADF) errno = ENOTSOCK;
    return SOCKET_ERROR;
  }
  int flags = fcntl(s, F_GETFL);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return SOCKET_ERROR;

  if (events != 0 && !port::detail::IsOwnWindow(hwnd)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  if (!g_loopThreadKnown) {
    g_loopThread = std::this_thread::get_id();
    g_loopThreadKnown = true;
  }

  // A descriptor closed with close() instead of closesocket() and reused
  // for a new socket must not inherit the old socket's state.
  struct stat info;
  ino_t ino = fstat(s, &info) == 0 ? info.st_ino : 0;
  auto it = States().find(s);
  if (it != States().end() && it->second.ino != ino) {
    DropState(s);
    it = States().end();
  }
  if (it == States().end()) {
    SelectState st;
    st.s = s;
    st.ino = ino;
    st.gen = g_nextGen++;
    st.datagram = type != SOCK_STREAM;
    int acc = 0;
    len = sizeof acc;
    st.listening = !st.datagram && getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &acc, &len) == 0 &&
                   acc != 0;
    st.connected = false;
    st.connectReported = false;
    st.closeReported = false;
    st.writeReported = false;
    st.readPending = false;
    st.readParked = false;
    st.lostError = 0;
    it = States().insert(std::make_pair(s, st)).first;
  }
  SelectState& st = it->second;
  st.hwnd = hwnd;
  st.msg = msg;
  st.mask = events;
  // A new request asks afresh whether the socket is writable and whether its
  // connection is gone, as WinSock does; a read notification still queued
  // stays the only one.
  st.writeReported = false;
  st.readParked = false;
  st.closeReported = false;
  if (!st.datagram && !st.listening && !st.connected && IsConnected(s)) {
    st.connected = true;
    st.connectReported = true;
  }
  Rewatch(st);
  return 0;
}
