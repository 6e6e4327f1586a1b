// The TSL UMD sender: the tally of the 120 source slots to one receiver,
// over UDP (one datagram per display message) or, with 5.0, over a TCP
// connection (each packet wrapped for a byte stream) that it makes and makes
// again on its own.
//
// The owner hands it every change of a source as it is published
// (SourceChanged) and calls Tick every REFRESH_MS. The whole state goes out
// at start over UDP, on every tick over UDP (so that a receiver started late
// shows the truth within one period), and each time a TCP connection is
// made; it is read through `onAir`, the state as last published.
//
// Nothing here ever waits: the socket is non-blocking. A UDP send that fails,
// or a TCP connection whose send buffer is full, drops what does not fit
// and sends the whole state again once the socket takes bytes again (a
// notification on its hidden window), or after a reconnect. A TCP packet cut
// by a full buffer is finished first, so the receiver never sees half of
// one. The TCP send buffer is kept to about one whole state, so that a
// receiver that stopped reading gets no more than that of old changes from
// this side before the whole state as it is now.
//
// Lines for the user (the TCP connection made, lost or refused, each said
// once until something else happens) go through Diagnose(DIAG_USER).
#pragma once
#include <functional>
#include <string>

#include "platform/window.h"
#include "platform/winsock.h"
#include "tsl/ctslsettings.h"

class ctsloutput {
 public:
  enum { REFRESH_MS = 2000, NOTIFY_MESSAGE = 1538 };

  ctsloutput(const ctslsettings& settings, std::function<bool(int source)> onAir);
  ~ctsloutput();

  // Makes the socket and its window and resolves the receiver's address;
  // over UDP sends the whole state, over TCP starts connecting. False, with
  // why in `error`, when the output cannot run at all.
  bool Start(std::string* error);
  // Source slot `source` (1..120) went on or off air.
  void SourceChanged(int source, bool onAir);
  // Every REFRESH_MS: the whole state over UDP; over TCP a new connection
  // attempt while there is none, in place of one still unanswered after a
  // whole period (dropped SYNs take minutes to time out on their own).
  void Tick();

  // A line that says where the output goes, for the start-up lines.
  std::string Description() const;
  bool IsConnected() const { return connected_; }
  // A TCP connection attempt waits for its answer.
  bool IsConnecting() const { return IsTcp() && socket_ != 0 && !connected_; }
  // A full TCP send buffer holds back the rest of a packet (and the whole
  // state follows it once the receiver reads again).
  bool IsHeldBack() const { return !unsent_.empty(); }
  // The bytes of the whole state as they go onto the connection (each
  // source's longer message): the size asked of the TCP send buffer.
  int SendBufferBytes() const { return static_cast<int>(stateBytes_); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void HandleNotification(SOCKET s, LPARAM lParam);
  // Encodes the on-air and off-air message of every source once.
  void BuildMessages();
  const std::string& Message(int source, bool onAir) const {
    return messages_[source][onAir ? 1 : 0];
  }
  void SendFullState();
  // One UDP datagram; false when it was not taken.
  bool SendDatagram(const std::string& bytes);
  // Bytes onto the TCP connection, or the rest into unsent_.
  void Write(const std::string& bytes);
  // What waits in unsent_, then the whole state when it is owed.
  void Flush();
  // Asks for one notification when the socket takes bytes again.
  void WatchWritable();
  void Connect();
  void CloseConnection(const char* why, int error);
  // Says the line unless it was the last one said.
  void SayOnce(const std::string& line);
  bool IsTcp() const { return settings_.transport == ctslsettings::TRANSPORT_TCP; }

  ctslsettings settings_;
  std::function<bool(int source)> onAir_;
  // [source][0 off air, 1 on air], as they go onto the socket.
  std::string messages_[ctslsettings::SOURCES + 1][2];
  sockaddr_in receiver_;
  SOCKET socket_;
  HWND window_;
  bool wsaStarted_;
  bool connected_;
  // The whole state is owed to the receiver.
  bool fullStateOwed_;
  // The rest of what a full TCP send buffer did not take.
  std::string unsent_;
  size_t stateBytes_;
  std::string lastSaid_;

  ctsloutput(const ctsloutput&) = delete;
  ctsloutput& operator=(const ctsloutput&) = delete;
};
