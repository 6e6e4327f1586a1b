#include "tools/mixer-sim/simnet.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

bool PrepareProcess() {
  // The output lines are the same bytes as on Linux ("\n" line ends), so
  // that tests read them alike on both systems.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    fprintf(stderr, "mixer-sim: WinSock does not start\n");
    return false;
  }
  return true;
}

void CloseSocket(SimSocket s) { closesocket(s); }

void SetNonBlocking(SimSocket s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

int NoSignalFlag() { return 0; }  // WinSock never raises signals

int LastSocketError() { return WSAGetLastError(); }

bool IsTransientError(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

std::string SocketErrorText(int error) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof(text), nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                   text[n - 1] == '.'))
    text[--n] = '\0';
  std::string out = n > 0 ? text : "socket error";
  return out + " (" + std::to_string(error) + ")";
}

int WaitSockets(SimPollFd* fds, size_t count, int timeoutMs) {
  const int n = WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
  return n == SOCKET_ERROR ? -1 : n;
}

void SleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

// The reader thread appends what it reads and, when no wake-up is pending
// already, sends one datagram to a loopback socket that the simulator's
// wait watches. With at most one datagram on its way none can be lost to a
// full buffer, and the thread never waits for the simulator.
struct InputFeed::Impl {
  std::mutex lock;
  std::string arrived;
  bool ended = false;
  bool wakePending = false;
  SimSocket wakeRead = INVALID_SOCKET;
  SimSocket wakeWrite = INVALID_SOCKET;

  void Deliver(const char* data, DWORD size, bool end) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(lock);
      arrived.append(data, size);
      ended = ended || end;
      wake = !wakePending;
      wakePending = true;
    }
    if (wake) send(wakeWrite, "w", 1, 0);
  }
};

InputFeed::InputFeed() : impl_(std::make_shared<Impl>()) {}

// The reader thread may still sit in ReadFile: it holds its own share of
// the state, and the process's end takes it down.
InputFeed::~InputFeed() {}

bool InputFeed::Start() {
  Impl& s = *impl_;
  s.wakeRead = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  s.wakeWrite = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(addr);
  if (s.wakeRead == INVALID_SOCKET || s.wakeWrite == INVALID_SOCKET ||
      bind(s.wakeRead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(s.wakeRead, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
      connect(s.wakeWrite, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    fprintf(stderr, "mixer-sim: cannot set up reading standard input: %s\n",
            SocketErrorText(LastSocketError()).c_str());
    return false;
  }
  SetNonBlocking(s.wakeRead);

  std::shared_ptr<Impl> shared = impl_;
  std::thread([shared] {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    for (;;) {
      DWORD n = 0;
      // A pipe's end is a failed read (broken pipe); a console's is a read
      // of nothing (Ctrl+Z).
      const bool ok = ReadFile(input, buffer, sizeof(buffer), &n, nullptr) && n > 0;
      shared->Deliver(buffer, ok ? n : 0, !ok);
      if (!ok) return;
    }
  }).detach();
  return true;
}

SimSocket InputFeed::Descriptor() const { return impl_->wakeRead; }

bool InputFeed::Take(std::string* text) {
  Impl& s = *impl_;
  char sink[64];
  while (recv(s.wakeRead, sink, sizeof(sink), 0) > 0) {
  }
  std::lock_guard<std::mutex> hold(s.lock);
  s.wakePending = false;
  text->append(s.arrived);
  s.arrived.clear();
  return !s.ended;
}
