/*
 * Sends the on-air state of every source slot to one TSL receiver. Each slot's on and off message
 * is encoded once at construction, and every send takes these ready-made bytes. Start resolves the
 * receiver and makes a hidden window. Over UDP it also makes a datagram socket and sends the whole
 * state; over TCP it starts an asynchronous connect. WinSock then reports connect, write, read and
 * close events as window messages, and HandleNotification drives the connection from them. Write,
 * Flush and SendDatagram share unsent_ and fullStateOwed_, so a change that cannot go out is
 * replaced by a later whole state. socket_ 0 means no socket, which makes SourceChanged and Tick
 * do nothing useful before Start.
 */
#include "tsl/ctsloutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/diagnostics.h"
#include "support/hiddenwindow.h"
#include "tsl/ctslpacket.h"

namespace {

const char kClassName[] = "ctsloutput";

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }

}  // namespace

ctsloutput::ctsloutput(const ctslsettings& settings, std::function<bool(int source)> onAir)
    : settings_(settings), onAir_(onAir), socket_(0), window_(0), wsaStarted_(false),
      connected_(false), fullStateOwed_(false), stateBytes_(0) {
  // receiver_ is filled in only by Start.
  std::memset(&receiver_, 0, sizeof receiver_);
  // Built here so that SendBufferBytes is known before Connect asks for it.
  BuildMessages();
}

ctsloutput::~ctsloutput() {
  if (socket_ != 0) {
    if (window_ != 0) WSAAsyncSelect(socket_, window_, 0, 0);
    closesocket(socket_);
  }
  if (window_ != 0) DestroyHiddenWindow(window_);
  if (wsaStarted_) WSACleanup();
}

void ctsloutput::BuildMessages() {
  stateBytes_ = 0;
  for (int source = 1; source <= ctslsettings::SOURCES; ++source) {
    const int index = settings_.DisplayIndex(source);
    for (int on = 0; on < 2; ++on) {
      std::string& bytes = messages_[source][on];
      // 3.1 packets are used as they are. 5.0 packets are wrapped for the byte stream only over
      // TCP, so UDP sends one bare packet per datagram.
      if (settings_.protocol == ctslsettings::PROTOCOL_V31) {
        ctslpacket::AppendV31(&bytes, index, ctslpacket::V31Control(on != 0),
                              settings_.Label(source));
        continue;
      }
      std::string packet;
      ctslpacket::AppendV5(&packet, settings_.screen, index, ctslpacket::V5Control(on != 0),
                           settings_.Label(source));
      if (IsTcp())
        ctslpacket::AppendStream(&bytes, packet);
      else
        bytes = packet;
    }
    // The larger of the two messages per slot, summed, is the most bytes a whole state can take.
    stateBytes_ += std::max(messages_[source][0].size(), messages_[source][1].size());
  }
}

std::string ctsloutput::Description() const {
  char text[256];
  if (settings_.protocol == ctslsettings::PROTOCOL_V31)
    snprintf(text, sizeof text,
             "TSL 3.1 output over UDP to %s port %d: display address = source slot %+d",
             settings_.address.c_str(), settings_.port, settings_.indexOffset);
  else
    snprintf(text, sizeof text,
             "TSL 5.0 output over %s to %s port %d: screen %d, display index = source slot %+d",
             IsTcp() ? "TCP" : "UDP", settings_.address.c_str(), settings_.port,
             settings_.screen, settings_.indexOffset);
  return text;
}

bool ctsloutput::Start(std::string* error) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    *error = "the sockets cannot be started";
    return false;
  }
  wsaStarted_ = true;

  receiver_.sin_family = AF_INET;
  receiver_.sin_port = htons(static_cast<uint16_t>(settings_.port));
  // A dotted address is taken as it is; anything else is looked up, and the first IPv4 result is
  // used.
  if (inet_pton(AF_INET, settings_.address.c_str(), &receiver_.sin_addr) != 1) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const bool resolved = getaddrinfo(settings_.address.c_str(), nullptr, &hints, &found) == 0 &&
                          found != nullptr;
    if (resolved)
      receiver_.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    // Freed whether or not the lookup counted as resolved.
    if (found != nullptr) freeaddrinfo(found);
    if (!resolved) {
      *error = "TslAddress=" + settings_.address + " is not an address, nor a name that resolves";
      return false;
    }
  }

  // Made before any socket, because every socket event arrives as a message to this window.
  window_ = CreateHiddenWindow(kClassName, &ctsloutput::WindowProc, this, "");
  if (window_ == 0) {
    *error = "its notification window cannot be made";
    return false;
  }
  if (IsTcp()) {
    // Start succeeds even when this first attempt fails; Tick tries again.
    Connect();
    return true;
  }
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ == INVALID_SOCKET) {
    // Reset from INVALID_SOCKET, because the rest of the class tests for 0.
    socket_ = 0;
    *error = "its socket cannot be made (error " + std::to_string(WSAGetLastError()) + ")";
    return false;
  }
  unsigned long nonBlocking = 1;
  // So sendto fails at once instead of waiting when the buffer is full.
  ioctlsocket(socket_, FIONBIO, &nonBlocking);
  // A subnet's broadcast address reaches every receiver on it.
  int broadcast = 1;
  setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast),
             sizeof broadcast);
  SendFullState();
  return true;
}

LRESULT CALLBACK ctsloutput::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ctsloutput* self = static_cast<ctsloutput*>(HiddenWindowObject(hwnd, msg, lParam));
  if (msg == WM_CREATE) return 0;
  if (msg == NOTIFY_MESSAGE) {
    // wParam names the socket; lParam carries the event and its error.
    if (self != nullptr) self->HandleNotification(static_cast<SOCKET>(wParam), lParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void ctsloutput::SourceChanged(int source, bool onAir) {
  // Out-of-range slots, and calls with no socket (before Start, or between TCP connections), send
  // nothing.
  if (source < 1 || source > ctslsettings::SOURCES || socket_ == 0) return;
  const std::string& bytes = Message(source, onAir);
  if (!IsTcp()) {
    // Behind a send that failed, the whole state follows anyway.
    if (!fullStateOwed_) SendDatagram(bytes);
    return;
  }
  // While connecting, the change is not queued: the whole state follows the connect.
  if (connected_) Write(bytes);
}

void ctsloutput::Tick() {
  if (!IsTcp()) {
    if (socket_ != 0) SendFullState();
    return;
  }
  // An attempt still open a whole period later is closed. Closing sets socket_ to 0, so the same
  // tick starts a new attempt.
  if (IsConnecting()) CloseConnection("not connected", WSAETIMEDOUT);
  if (socket_ == 0) Connect();
}

void ctsloutput::SendFullState() {
  // Cleared first; a failed send below sets it again.
  fullStateOwed_ = false;
  if (!IsTcp()) {
    for (int source = 1; source <= ctslsettings::SOURCES; ++source)
      if (!SendDatagram(Message(source, onAir_(source)))) return;
    return;
  }
  // One Write for all slots, so a full buffer holds back only the tail of this one state.
  std::string all;
  for (int source = 1; source <= ctslsettings::SOURCES; ++source)
    all += Message(source, onAir_(source));
  Write(all);
}

bool ctsloutput::SendDatagram(const std::string& bytes) {
  const int sent = static_cast<int>(sendto(socket_, bytes.data(), static_cast<int>(bytes.size()),
                                           0, reinterpret_cast<const sockaddr*>(&receiver_),
                                           sizeof receiver_));
  if (sent == static_cast<int>(bytes.size())) return true;
  // A socket buffer that is full takes bytes again soon: the whole state
  // goes then. Any other failure (no route, for one) waits for the next
  // tick, which sends the whole state anyway.
  const int error = WSAGetLastError();
  fullStateOwed_ = true;
  // Only a full buffer asks to be told when there is room; other errors wait for the next tick's
  // whole state.
  if (WouldBlock(error) || error == WSAENOBUFS) WatchWritable();
  return false;
}

void ctsloutput::Write(const std::string& bytes) {
  if (!connected_ || bytes.empty()) return;
  // The buffer is full: the change is in the whole state that follows.
  if (!unsent_.empty()) {
    fullStateOwed_ = true;
    return;
  }
  // Sends until the socket says it would block: WinSock notifies FD_WRITE
  // again only after a send that would have blocked, never after one that
  // took part of the bytes.
  size_t done = 0;
  while (done < bytes.size()) {
    const int sent = static_cast<int>(send(socket_, bytes.data() + done,
                                           static_cast<int>(bytes.size() - done), MSG_NOSIGNAL));
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    const int error = WSAGetLastError();
    // A send returning 0 ends the loop without closing.
    if (sent < 0 && !WouldBlock(error)) {
      CloseConnection("connection lost", error);
      return;
    }
    break;
  }
  if (done == bytes.size()) return;
  // For example, a 100-byte write that takes 60 leaves 40 here until FD_WRITE.
  unsent_ = bytes.substr(done);
  WatchWritable();
}

void ctsloutput::Flush() {
  // Over UDP there is nothing held back, and this goes straight to the whole state.
  if (IsTcp() && !connected_) return;
  if (!unsent_.empty()) {
    std::string rest;
    // Swapped out so that Write sees an empty unsent_ and really sends. The whole state follows
    // only once the cut packet is finished.
    rest.swap(unsent_);
    Write(rest);
    if (!unsent_.empty() || !connected_) return;
  }
  if (fullStateOwed_) SendFullState();
}

void ctsloutput::WatchWritable() {
  if (socket_ == 0 || window_ == 0) return;
  // Asking again brings one notification as soon as the socket takes bytes.
  const long events = IsTcp() ? (FD_READ | FD_WRITE | FD_CLOSE) : FD_WRITE;
  WSAAsyncSelect(socket_, window_, NOTIFY_MESSAGE, events);
}

void ctsloutput::Connect() {
  // A new connection starts clean; FD_CONNECT sends the whole state.
  unsent_.clear();
  fullStateOwed_ = false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    SayOnce("!Error! - TSL receiver " + settings_.address + " port " +
            std::to_string(settings_.port) + ": no socket (error " +
            std::to_string(WSAGetLastError()) + ")");
    return;
  }
  // Set before any failure below, so that CloseConnection closes this socket.
  socket_ = s;
  // The kernel's buffer is where a receiver that stops reading finds old
  // tally when it reads again: left to grow on its own it holds megabytes
  // (seconds of stale changes). About one whole state fills it, and past
  // that the changes are dropped and the whole state follows.
  const int sendBuffer = SendBufferBytes();
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer),
             sizeof sendBuffer);
  // Registration also makes the socket non-blocking, so connect returns at once with
  // WSAEWOULDBLOCK.
  if (WSAAsyncSelect(s, window_, NOTIFY_MESSAGE, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) ==
      SOCKET_ERROR) {
    CloseConnection("not connected", WSAGetLastError());
    return;
  }
  if (connect(s, reinterpret_cast<const sockaddr*>(&receiver_), sizeof receiver_) ==
      SOCKET_ERROR) {
    const int error = WSAGetLastError();
    // A pending connect is normal; its outcome comes as FD_CONNECT.
    if (!WouldBlock(error)) CloseConnection("not connected", error);
  }
}

void ctsloutput::CloseConnection(const char* why, int error) {
  if (socket_ != 0) {
    // Notifications are cancelled before the close, so none arrive for a closed handle.
    if (window_ != 0) WSAAsyncSelect(socket_, window_, 0, 0);
    closesocket(socket_);
  }
  socket_ = 0;
  connected_ = false;
  unsent_.clear();
  std::string line = "TSL receiver " + settings_.address + " port " +
                     std::to_string(settings_.port) + ": " + why;
  if (error != 0) line += " (error " + std::to_string(error) + ")";
  // Retries every tick would repeat this line; SayOnce prints it once until another line is said.
  SayOnce(line + ", tried again every " + std::to_string(REFRESH_MS / 1000) + " s");
}

void ctsloutput::HandleNotification(SOCKET s, LPARAM lParam) {
  // A notification of a socket closed since.
  if (s != socket_ || s == 0) return;
  const int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
      if (error != 0) {
        CloseConnection("not connected", error);
        return;
      }
      connected_ = true;
      SayOnce("TSL receiver " + settings_.address + " port " + std::to_string(settings_.port) +
              " connected");
      SendFullState();
      break;
    case FD_WRITE:
      Flush();
      break;
    case FD_READ: {
      // Receivers have nothing to say; whatever comes is read and dropped.
      char bytes[512];
      // At most 512 bytes per notification. WinSock posts FD_READ again while data remains.
      recv(s, bytes, sizeof bytes, 0);
      break;
    }
    case FD_CLOSE:
      CloseConnection("connection closed by the receiver", error);
      break;
    default:
      break;
  }
}

void ctsloutput::SayOnce(const std::string& line) {
  // A line repeated back to back is said once; a different line in between lets it be said again.
  if (line == lastSaid_) return;
  lastSaid_ = line;
  Diagnose(DIAG_USER, line.c_str());
}
