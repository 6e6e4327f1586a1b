/*
 * The POSIX side of the simulator's socket and input layer: thin wrappers over close, fcntl,
 * errno, strerror and poll, and an input feed that reads descriptor 0 itself, non-blocking, so the
 * wait that watches the sockets also watches standard input.
 */
#include "tools/mixer-sim/simnet.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

bool PrepareProcess() {
  // A send to a peer that has gone then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void CloseSocket(SimSocket s) { close(s); }

void SetNonBlocking(SimSocket s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }

int NoSignalFlag() { return MSG_NOSIGNAL; }

int LastSocketError() { return errno; }

bool IsTransientError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string SocketErrorText(int error) { return strerror(error); }

int WaitSockets(SimPollFd* fds, size_t count, int timeoutMs) {
  return poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct InputFeed::Impl {};

InputFeed::InputFeed() {}
InputFeed::~InputFeed() {}

bool InputFeed::Start() {
  SetNonBlocking(0);
  return true;
}

SimSocket InputFeed::Descriptor() const { return 0; }

bool InputFeed::Take(std::string* text) {
  char buffer[4096];
  const ssize_t n = read(0, buffer, sizeof(buffer));
  // No data yet, or an interrupted read, is not the end; end of file or another error returns
  // false.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;
  text->append(buffer, static_cast<size_t>(n));
  return true;
}
