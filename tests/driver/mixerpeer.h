// The mixer on the loopback interface: listens on a port the system chose,
// takes the driver's connection, sends it bytes, closes it, and tells
// whether another connection waits or the accepted one is still open. Its
// sockets never block, so a test sends while it turns the driver's loop.
#pragma once
#include <string>

#include "platform/winsock.h"

class mixerpeer {
 public:
  // Listening at once; Port() is 0 when that failed.
  mixerpeer();
  ~mixerpeer();

  int Port() const { return port_; }
  // Stops listening: the port refuses connections until Listen.
  void StopListening();
  // Listens again on the same port.
  bool Listen();

  // Whether a connection waits to be accepted.
  bool Waiting() const;
  // Waits at most timeoutMs for a connection to wait, without turning any
  // loop: the system completes a loopback connect by itself.
  bool WaitForConnection(int timeoutMs) const;
  // Accepts a waiting connection, closing the one accepted before; false
  // when none waits.
  bool Accept();
  // Sends what the socket takes now; the number of bytes taken.
  size_t SendSome(const std::string& bytes);
  // Closes the accepted connection.
  void CloseConnection();
  // Resets the accepted connection (an abortive close: RST, not FIN).
  void ResetConnection();
  // Whether the accepted connection is open: not closed by the driver.
  bool ConnectionOpen() const;

 private:
  static bool Readable(SOCKET s, int timeoutMs = 0);

  SOCKET listener_;
  SOCKET connection_;
  int port_;

  mixerpeer(const mixerpeer&) = delete;
  mixerpeer& operator=(const mixerpeer&) = delete;
};
