// The operating system's side of the mixer simulator: TCP sockets, waiting
// for several of them at once, and standard input as something that wait can
// watch. The simulator itself is written once against these; simnet_posix.cpp
// and simnet_win.cpp hold the two systems' versions.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET SimSocket;
typedef WSAPOLLFD SimPollFd;
const SimSocket kNoSocket = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
typedef int SimSocket;
typedef pollfd SimPollFd;
const SimSocket kNoSocket = -1;
#endif

// Once at start: sockets ready for use (WinSock's start-up; on Linux no
// SIGPIPE from a client that goes away while we write); on Windows standard
// output and error write "\n" as it is, the same bytes as on Linux.
bool PrepareProcess();
void CloseSocket(SimSocket s);
void SetNonBlocking(SimSocket s);
// send() flags that keep a broken connection from raising a signal.
int NoSignalFlag();
// The error of the last failed socket call, and whether it only means
// "not now" (would block, interrupted).
int LastSocketError();
bool IsTransientError(int error);
std::string SocketErrorText(int error);
// poll() over sockets; timeout -1 waits without a limit. Returns the number
// of ready entries, 0 on time-out, -1 on error (LastSocketError()).
int WaitSockets(SimPollFd* fds, size_t count, int timeoutMs);
// Pauses the calling thread.
void SleepMs(int ms);

// Standard input, read without blocking the simulator: Descriptor() becomes
// readable when there is something to Take(). On Linux that is descriptor 0
// itself; on Windows, where a wait on sockets cannot include a pipe or a
// console, a thread reads the input and wakes a loopback socket.
class InputFeed {
 public:
  InputFeed();
  ~InputFeed();
  bool Start();
  SimSocket Descriptor() const;
  // Appends what has arrived to *text. False once the input has ended and
  // everything before the end has been taken.
  bool Take(std::string* text);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the reader thread on Windows
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;
};
