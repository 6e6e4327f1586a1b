// Event-driven TCP endpoint: a client connection or a listening socket whose
// notifications arrive as message 1537 on a hidden window of class "ctcp" and
// are reported to the owner as events EV_TCP_CLOSED .. EV_TCP_CLOSEDOWN (the
// instance id is passed back as the first argument). Received data is
// delivered raw, as fixed-length records or as terminated lines.
//
// EV_TCP_REFUSED and EV_TCP_FAILED, raised after the EV_TCP_CLOSED of the
// failed socket, carry the WinSock error as their second argument (11001
// for a host name that did not resolve), so that the owner can say why.
//
// The data of EV_TCP_DATA points into one delivery buffer shared by all
// instances (they all run on the loop's thread); it is valid until the next
// read notification of any instance. In raw mode its third argument tells
// how many bytes still waited in the socket after that read.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "platform/winsock.h"
#include "support/ccallback.h"

class ctcp {
 public:
  enum {
    TCP_MODE_RAW = -1,    // every receive delivered as it comes
    TCP_MODE_FIXED = -2,  // records of the record length
    // any other terminator mode (0 to 127): lines ending in that character
  };
  enum {
    TCP_NOTIFY_MESSAGE = 1537,
    TCP_DELIVERY_SIZE = 16384,
    TCP_ASSEMBLY_SIZE = 16386,
    TCP_HOST_SIZE = 32,
    TCP_ADDRESS_SIZE = 16,
  };

  ctcp();
  // Performs Closedown.
  virtual ~ctcp();

  // Returns 0, or the socket start-up error (then no window exists).
  int Init(ccallback* owner, int32_t instanceId, int32_t terminatorMode, int32_t recordLength);
  // Starts a client connection; returns the new socket or -1. The socket of
  // the previous Connect, while still open (connecting or connected), is
  // closed first with EV_TCP_CLOSED for it: one instance holds one client
  // connection, so a retry can never leave two connections both receiving.
  // (Close that socket only through CloseSocket, never directly.)
  SOCKET Connect(const char* host, int32_t port);
  // Opens a listening socket on any local address; 0 or -1. Port 0 lets the
  // system choose; ListenPort then tells which port it chose.
  int Listen(int32_t port, int32_t keepListening);
  // One send on the given socket; bytes sent or -1.
  int Send(SOCKET s, const void* bytes, int32_t count);
  // Closes a socket and raises EV_TCP_CLOSED; 0 does nothing.
  void CloseSocket(SOCKET s);
  // Destroys the window, closes the listening socket (and the client socket
  // of the last Connect) and raises EV_TCP_CLOSEDOWN; runs once.
  void Closedown();

  // Stops reading the client connection of the last Connect: its bytes wait
  // in the socket, and TCP holds the sender back once the socket's buffer is
  // full. ResumeReading reads again (at once when bytes wait); a new Connect
  // reads from the start. A close the peer makes meanwhile is reported after
  // the bytes it sent before it; a reset (or any error that ends the
  // connection) is reported as a failure once reading resumes, and the bytes
  // still unread go with it, as WinSock drops them.
  void PauseReading();
  void ResumeReading();
  bool IsReadingPaused() const { return readingPaused_; }

  void SetBlocking(int32_t flag) { blocking_ = flag; }
  void SetKeepLineEnds(int32_t flag) { keepLineEnds_ = flag; }
  void SetTrace(int32_t flag) { trace_ = flag; }

  int32_t ListenPort() const { return listenPort_; }
  SOCKET ListenSocket() const { return listenSocket_; }
  SOCKET ConnectionSocket() const { return connectionSocket_; }
  // Whether the socket of the last Connect is connected to its peer, asked of
  // the socket itself: true as soon as the peer has accepted, even while the
  // notification that reports it still waits to be handled.
  bool ConnectionEstablished() const;
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void HandleNotification(SOCKET s, LPARAM lParam);
  void ReadData(SOCKET s);
  // The peer has closed: bytes it sent before may still wait unread.
  void PeerClosed(SOCKET s);
  // Bytes waiting to be read on a socket (0 when it cannot tell).
  static unsigned long Unread(SOCKET s);
  // Whether the peer has gone, asked of the socket: -1 not (or not known), 0
  // closed with every byte it sent read, else the WinSock error the
  // connection was lost with (a reset). Asking takes that error.
  static int PeerGone(SOCKET s);
  // Closes a connection that ended (EV_TCP_CLOSED), then says why when it
  // ended with an error (EV_TCP_REFUSED or EV_TCP_FAILED).
  void LoseConnection(SOCKET s, int error);
  void AcceptClient(SOCKET s);
  // Stops the notifications of a socket field's socket and closes it, without
  // an event; the field is 0 afterwards. 0 does nothing.
  void ReleaseSocket(SOCKET* s);
  void Raise(int32_t eventCode, int32_t first, int32_t second, void* data, int32_t third = 0);
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  static char delivery_[TCP_DELIVERY_SIZE];

  WSADATA wsaData_;
  sockaddr_in localAddress_;
  sockaddr_in remoteAddress_;
  SOCKET listenSocket_;
  SOCKET connectionSocket_;
  ccallback* owner_;
  HWND window_;
  HINSTANCE instance_;
  int32_t instanceId_;
  char hostName_[TCP_HOST_SIZE];
  int32_t listenPort_;
  int32_t blocking_;
  bool closedDown_;
  char assembly_[TCP_ASSEMBLY_SIZE];
  int32_t assembled_;
  int32_t recordLength_;
  int32_t terminatorMode_;
  int32_t keepListening_;
  int32_t keepLineEnds_;
  char clientAddress_[TCP_ADDRESS_SIZE];
  int32_t clientPort_;
  int32_t trace_;
  bool wsaStarted_;
  // Reading of the client connection is stopped (PauseReading).
  bool readingPaused_;
  // Reading of the client connection has been paused at least once.
  bool pausedBefore_;
  // The peer has closed the client connection while bytes it sent before the
  // close still wait to be read: the connection closes once they are read.
  bool closePending_;
  // The client connection this instance closed last (0: none since Connect).
  SOCKET closedConnection_;
};
