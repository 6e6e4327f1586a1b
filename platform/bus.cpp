// The bus: window messages between processes of one user. Each process that
// has windows listens on <bus directory>/<pid>.sock. A send connects to the
// target process (connections are kept and reused, one send at a time per
// connection), writes one kind-1 frame and waits for the kind-2 frame with
// the result. While it waits, frames that reach this process's own socket are
// served, nested, as Windows dispatches sent messages during SendMessageA;
// posted messages and timers wait, since the main loop is not run meanwhile.
// A send with a time limit that runs out leaves its connection to the late
// answer: that connection is never used again, and while the answer is owed
// it marks the process as hung.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/busframe.h"
#include "platform/mainloop.h"
#include "platform/windowinternal.h"

namespace {

using port::detail::BusSendFrame;

struct Conn {
  int fd = -1;
  bool incoming = false;
  pid_t peer = 0;       // the process an outgoing connection goes to
  bool busy = false;    // serving a frame (incoming) or waiting for a result (outgoing)
  bool closed = false;
  bool watched = false; // incoming connections: watched in the main loop
  bool abandoned = false; // outgoing: its send ran out of time; the answer is still owed
  std::vector<unsigned char> in;
};
typedef std::shared_ptr<Conn> ConnPtr;

struct Bus {
  pid_t pid = 0;  // the process the state below belongs to
  int listenFd = -1;
  std::string dir;
  std::string path;
  bool failed = false;  // the bus could not be opened; not tried again
  bool exitHook = false;
  std::vector<ConnPtr> incoming;
  std::map<pid_t, std::vector<ConnPtr>> outgoing;
};

Bus& B() {
  static Bus* bus = new Bus();
  return *bus;
}

// Read no further while this much waits unserved: a peer that floods a
// connection is served frame by frame instead of filling memory.
const size_t kReadAhead = 4 + port::detail::BUS_MAX_LENGTH;

// The end of one send's wait for one process, if it has one.
class Deadline {
 public:
  explicit Deadline(const port::detail::SendLimit& limit)
      : limited_(limit.timeoutMs >= 0),
        end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limit.timeoutMs)) {}
  bool Limited() const { return limited_; }
  bool Passed() const { return limited_ && std::chrono::steady_clock::now() >= end_; }
  // For poll(): -1 without a limit, else the milliseconds left, rounded up.
  int PollMs() const {
    if (!limited_) return -1;
    auto left = end_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

 private:
  bool limited_;
  std::chrono::steady_clock::time_point end_;
};

void CloseConn(const ConnPtr& c) {
  if (c->closed) return;
  c->closed = true;
  if (c->watched) port::GetMainLoop().Unwatch(c->fd);
  c->watched = false;
  close(c->fd);
  Bus& b = B();
  if (c->incoming) {
    auto& list = b.incoming;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
  } else {
    auto it = b.outgoing.find(c->peer);
    if (it != b.outgoing.end()) {
      auto& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
      if (list.empty()) b.outgoing.erase(it);
    }
  }
}

void RemoveOwnSocket() {
  Bus& b = B();
  if (b.pid == getpid() && !b.path.empty()) unlink(b.path.c_str());
}

// A child made by fork() (without exec) must not use its parent's bus state:
// it forgets it, closing only its own copies of the descriptors.
void ForgetIfForked() {
  Bus& b = B();
  if (b.pid == 0 || b.pid == getpid()) return;
  if (b.listenFd >= 0) close(b.listenFd);
  for (auto& c : b.incoming) close(c->fd);
  for (auto& entry : b.outgoing)
    for (auto& c : entry.second) close(c->fd);
  Bus fresh;
  fresh.exitHook = b.exitHook;
  b = fresh;
}

void WatchIncoming(const ConnPtr& c);

// Sends the whole buffer on a non-blocking socket without waiting: false when
// it broke or would block. Only for the short result frames, which a peer
// that keeps to the protocol always has room for (it is waiting for them).
bool WriteNow(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

LRESULT Deliver(const BusSendFrame& f) {
  UINT msg = f.message;
  // The receiver's copy of WM_COPYDATA data, with a terminating NUL after it
  // (not counted in cbData) so that a receiver taking it as a text cannot
  // run off its end.
  auto run = [&](HWND hwnd) -> LRESULT {
    if (msg != WM_COPYDATA) return port::detail::CallWindow(hwnd, msg, f.wParam, f.lParam, nullptr);
    std::vector<unsigned char> copy(f.data);
    copy.push_back(0);
    COPYDATASTRUCT cds;
    cds.dwData = static_cast<ULONG_PTR>(f.dwData);
    cds.cbData = static_cast<DWORD>(f.data.size());
    cds.lpData = copy.data();
    return port::detail::CallWindow(hwnd, msg, f.wParam, reinterpret_cast<LPARAM>(&cds), nullptr);
  };
  // WM_CREATE carries a pointer into the creating process; from another
  // process it could only be a number that the window procedure would follow.
  if (msg == WM_CREATE) return 0;
  if (f.target == HWND_BROADCAST) {
    for (HWND hwnd : port::detail::TopLevelWindows()) run(hwnd);
    return 0;
  }
  if (port::detail::OwnerOf(f.target) != port::detail::SelfPid()) return 0;
  return run(f.target);
}

// Reads what waits on an incoming connection and serves the complete frames,
// one at a time. Returns with the connection closed on EOF, an error or a
// frame that breaks the protocol.
void ServeIncoming(const ConnPtr& c) {
  if (c->closed || c->busy) return;
  unsigned char buf[16384];
  bool eof = false;
  while (c->in.size() < kReadAhead) {
    ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c->in.insert(c->in.end(), buf, buf + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) eof = true;
    break;
  }
  for (;;) {
    if (c->closed) return;
    size_t used = 0;
    BusSendFrame frame;
    port::detail::BusParse r =
        port::detail::ParseBusFrame(c->in.data(), c->in.size(), &used, &frame, nullptr);
    if (r == port::detail::BUS_INCOMPLETE) break;
    if (r != port::detail::BUS_GOT_SEND) {  // bad, or a result nobody asked for
      CloseConn(c);
      return;
    }
    c->in.erase(c->in.begin(), c->in.begin() + static_cast<std::ptrdiff_t>(used));
    c->busy = true;
    LRESULT result = Deliver(frame);
    c->busy = false;
    if (c->closed) return;
    std::vector<unsigned char> out;
    port::detail::EncodeBusResult(result, &out);
    if (!WriteNow(c->fd, out.data(), out.size())) {
      CloseConn(c);
      return;
    }
    // More may have arrived while the frame was served.
    if (c->in.size() < kReadAhead && !eof) {
      ssize_t n;
      while ((n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        c->in.insert(c->in.end(), buf, buf + n);
        if (c->in.size() >= kReadAhead) break;
      }
      if (n == 0) eof = true;
    }
  }
  if (eof) {
    CloseConn(c);
    return;
  }
  if (!c->watched) WatchIncoming(c);
}

void OnIncomingReady(const std::weak_ptr<Conn>& weak) {
  ConnPtr c = weak.lock();
  if (!c || c->closed) return;
  if (c->busy) {
    // A loop run from inside this connection's own frame (a modal dialog):
    // its next frame waits until the result of this one is written.
    port::GetMainLoop().Unwatch(c->fd);
    c->watched = false;
    return;
  }
  ServeIncoming(c);
}

void WatchIncoming(const ConnPtr& c) {
  std::weak_ptr<Conn> weak = c;
  c->watched = true;
  port::GetMainLoop().Watch(c->fd, port::WATCH_READ,
                            [weak](int, int) { OnIncomingReady(weak); });
}

void AcceptAll() {
  Bus& b = B();
  while (b.listenFd >= 0) {
    int fd = accept4(b.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only processes of this user may send to this process's windows.
    ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      close(fd);
      continue;
    }
    ConnPtr c = std::make_shared<Conn>();
    c->fd = fd;
    c->incoming = true;
    b.incoming.push_back(c);
    WatchIncoming(c);
  }
}

std::string SocketPath(const std::string& dir, pid_t pid) {
  return dir + "/" + std::to_string(static_cast<long>(pid)) + ".sock";
}

// The bus directory that the environment names.
std::string NamedDirectory() {
  const char* bus = getenv("ZELVANOR_BUS");
  if (bus && bus[0]) return bus;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0]) return std::string(runtime) + "/zelvanor-bus";
  return "/tmp/zelvanor-bus-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

// The directory a sender looks in: the one this process listens in, else the
// one the environment names.
std::string SendDirectory() {
  Bus& b = B();
  return b.listenFd >= 0 ? b.dir : NamedDirectory();
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Closes kept connections whose process has gone (they turn readable at
// its end), so that peers that come and go do not pile up descriptors.
void PruneIdle() {
  std::vector<ConnPtr> idle;
  for (auto& entry : B().outgoing)
    for (const ConnPtr& c : entry.second)
      if (!c->busy && !c->closed) idle.push_back(c);
  for (const ConnPtr& c : idle) {
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0) CloseConn(c);
  }
}

// A new connection to a process, or null when it cannot be reached (a socket
// file that refuses connections belongs to a dead process and is removed).
// A send with a time limit does not wait for a process that has stopped
// taking connections (its queue of them is full).
ConnPtr Connect(pid_t pid, bool mayWait) {
  PruneIdle();
  std::string path = SocketPath(SendDirectory(), pid);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return nullptr;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (mayWait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return nullptr;
  int r;
  do {
    r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && errno == EISCONN) r = 0;  // done while a signal came in
  if (r < 0) {
    if (errno == ECONNREFUSED && ProcessGone(pid)) unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  // And only to processes of this user.
  ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  ConnPtr c = std::make_shared<Conn>();
  c->fd = fd;
  c->peer = pid;
  B().outgoing[pid].push_back(c);
  return c;
}

// An idle kept connection to the process, if one is still sound.
ConnPtr IdleConnection(pid_t pid) {
  Bus& b = B();
  auto it = b.outgoing.find(pid);
  if (it == b.outgoing.end()) return nullptr;
  std::vector<ConnPtr> list = it->second;
  for (const ConnPtr& c : list) {
    if (c->busy || c->closed || c->abandoned) continue;
    // An idle connection has nothing to say; if it is readable the peer has
    // gone (or broke the protocol).
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0) {
      CloseConn(c);
      continue;
    }
    return c;
  }
  return nullptr;
}

// A process that still owes the answer to a send that ran out of time looks
// hung, as a window that has not looked at its messages for a while does on
// Windows. Once the answer (or the end of the process) is there, the
// connection that waited for it goes, and the process no longer looks hung.
bool LooksHung(pid_t pid) {
  Bus& b = B();
  auto it = b.outgoing.find(pid);
  if (it == b.outgoing.end()) return false;
  std::vector<ConnPtr> list = it->second;
  bool hung = false;
  for (const ConnPtr& c : list) {
    if (!c->abandoned || c->closed) continue;
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0)
      CloseConn(c);
    else
      hung = true;
  }
  return hung;
}

// A send ran out of time. A frame written whole leaves the connection to the
// late answer, unused, as the mark of a hung process (one is enough); a frame
// cut short leaves the peer nothing to answer, so the connection goes.
void Abandon(const ConnPtr& c, bool wholeFrameWritten) {
  if (!wholeFrameWritten || LooksHung(c->peer)) {
    CloseConn(c);
    return;
  }
  c->abandoned = true;
}

enum WaitOutcome { WAIT_READY, WAIT_BROKE, WAIT_EXPIRED };

// Waits until `out` is ready for `events`, serving this process's own socket
// meanwhile, at most until the deadline.
WaitOutcome WaitServing(const ConnPtr& out, short events, const Deadline& deadline) {
  Bus& b = B();
  std::vector<pollfd> fds;
  std::vector<ConnPtr> served;
  for (;;) {
    if (out->closed) return WAIT_BROKE;
    fds.clear();
    served.clear();
    fds.push_back(pollfd{out->fd, events, 0});
    if (b.listenFd >= 0) fds.push_back(pollfd{b.listenFd, POLLIN, 0});
    size_t first = fds.size();
    for (const ConnPtr& c : b.incoming) {
      if (c->busy || c->closed) continue;
      fds.push_back(pollfd{c->fd, POLLIN, 0});
      served.push_back(c);
    }
    int n = poll(fds.data(), fds.size(), deadline.PollMs());
    if (n < 0) {
      if (errno == EINTR) continue;
      return WAIT_BROKE;
    }
    if (fds[0].revents) return WAIT_READY;
    // Checked before serving, so that a peer that keeps sending to this
    // process cannot stretch the wait.
    if (deadline.Passed()) return WAIT_EXPIRED;
    if (n == 0) continue;
    if (first > 1 && fds[1].revents) AcceptAll();
    for (size_t i = 0; i < served.size(); ++i)
      if (fds[first + i].revents) ServeIncoming(served[i]);
  }
}

// Writes a frame and waits for its result. WAIT_BROKE when the connection
// broke, closed or answered with something else than a result; *written
// counts the bytes of the frame that went out.
WaitOutcome Exchange(const ConnPtr& c, const std::vector<unsigned char>& frame, int64_t* result,
                     size_t* written, const Deadline& deadline) {
  size_t& done = *written;
  done = 0;
  while (done < frame.size()) {
    ssize_t w = send(c->fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitOutcome o = WaitServing(c, POLLOUT, deadline);
      if (o != WAIT_READY) return o;
      continue;
    }
    return WAIT_BROKE;
  }
  unsigned char buf[256];
  for (;;) {
    size_t used = 0;
    port::detail::BusParse r =
        port::detail::ParseBusFrame(c->in.data(), c->in.size(), &used, nullptr, result);
    if (r == port::detail::BUS_GOT_RESULT) {
      c->in.erase(c->in.begin(), c->in.begin() + static_cast<std::ptrdiff_t>(used));
      return WAIT_READY;
    }
    if (r != port::detail::BUS_INCOMPLETE) return WAIT_BROKE;
    ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c->in.insert(c->in.end(), buf, buf + n);
      continue;
    }
    if (n == 0) return WAIT_BROKE;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return WAIT_BROKE;
    WaitOutcome o = WaitServing(c, POLLIN, deadline);
    if (o != WAIT_READY) return o;
  }
}

// Sends a frame to a process and waits for its result: false (and *result 0)
// when it was not answered within the limit.
bool SendFrame(pid_t pid, const std::vector<unsigned char>& frame,
               const port::detail::SendLimit& limit, LRESULT* result) {
  *result = 0;
  Deadline deadline(limit);
  if (limit.abortIfHung && LooksHung(pid)) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = true;
    ConnPtr c = IdleConnection(pid);
    if (!c) {
      reused = false;
      c = Connect(pid, !deadline.Limited());
    }
    if (!c) return false;
    c->busy = true;
    int64_t answer = 0;
    size_t written = 0;
    WaitOutcome o = Exchange(c, frame, &answer, &written, deadline);
    c->busy = false;
    if (o == WAIT_READY) {
      *result = static_cast<LRESULT>(answer);
      return true;
    }
    if (o == WAIT_EXPIRED) {
      Abandon(c, written == frame.size());
      return false;
    }
    CloseConn(c);
    // A kept connection that the peer had dropped before the frame went out:
    // the message was never delivered, so one fresh connection may carry it.
    if (!(reused && written == 0)) return false;
  }
  return false;
}

bool BuildFrame(HWND target, UINT msg, WPARAM wParam, LPARAM lParam,
                std::vector<unsigned char>* out) {
  BusSendFrame f;
  f.target = target;
  f.message = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  f.dwData = 0;
  if (msg == WM_COPYDATA) {
    // The data crosses, the pointer does not.
    f.lParam = 0;
    const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds) {
      f.dwData = cds->dwData;
      if (cds->cbData > port::detail::BUS_MAX_DATA) return false;
      if (cds->cbData > 0) {
        if (!cds->lpData) return false;
        const unsigned char* p = static_cast<const unsigned char*>(cds->lpData);
        f.data.assign(p, p + cds->cbData);
      }
    }
  }
  return port::detail::EncodeBusSend(f, out);
}

// Prepares the bus directory: created with mode 0700 when missing; it must
// belong to this user, and others are shut out of it.
bool PrepareDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) {
    std::fprintf(stderr, "zelvanor: bus directory %s belongs to another user; not used\n",
                 dir.c_str());
    return false;
  }
  if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  return true;
}

void OnListenReady(int, int) { AcceptAll(); }

}  // namespace

namespace port {

std::string BusDirectory() {
  std::string dir = NamedDirectory();
  PrepareDirectory(dir);
  return dir;
}

void CloseBus() {
  ForgetIfForked();
  Bus& b = B();
  std::vector<ConnPtr> all = b.incoming;
  for (auto& entry : b.outgoing) all.insert(all.end(), entry.second.begin(), entry.second.end());
  for (const ConnPtr& c : all) CloseConn(c);
  if (b.listenFd >= 0) {
    GetMainLoop().Unwatch(b.listenFd);
    close(b.listenFd);
    b.listenFd = -1;
  }
  RemoveOwnSocket();
  b.path.clear();
  b.dir.clear();
  b.failed = false;
}

namespace detail {

bool EnsureBusListener() {
  ForgetIfForked();
  Bus& b = B();
  if (b.listenFd >= 0) return true;
  if (b.failed) return false;
  b.failed = true;
  std::string dir = NamedDirectory();
  if (!PrepareDirectory(dir)) return false;
  pid_t pid = getpid();
  std::string path = SocketPath(dir, pid);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "zelvanor: bus socket path too long: %s\n", path.c_str());
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A file of this name is left over from an earlier process with this pid.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "zelvanor: cannot listen on %s: %s\n", path.c_str(), strerror(errno));
    close(fd);
    return false;
  }
  chmod(path.c_str(), 0600);
  if (listen(fd, 64) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  b.failed = false;
  b.pid = pid;
  b.listenFd = fd;
  b.dir = dir;
  b.path = path;
  if (!b.exitHook) {
    b.exitHook = true;
    std::atexit(RemoveOwnSocket);
  }
  GetMainLoop().Watch(fd, WATCH_READ, OnListenReady);
  return true;
}

bool BusSend(pid_t pid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
             const SendLimit& limit, LRESULT* result) {
  ForgetIfForked();
  *result = 0;
  std::vector<unsigned char> frame;
  if (!BuildFrame(hwnd, msg, wParam, lParam, &frame)) return false;
  return SendFrame(pid, frame, limit, result);
}

void BusBroadcast(UINT msg, WPARAM wParam, LPARAM lParam, const SendLimit& limit) {
  ForgetIfForked();
  std::vector<unsigned char> frame;
  if (!BuildFrame(HWND_BROADCAST, msg, wParam, lParam, &frame)) return;
  std::vector<pid_t> pids;
  DIR* d = opendir(SendDirectory().c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    if (end == name || !isdigit(static_cast<unsigned char>(name[0])) || std::strcmp(end, ".sock") != 0)
      continue;
    if (pid <= 0 || pid == getpid() || pid > 0xFFFFFF) continue;
    pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  // Each process gets the whole limit, as each window does on Windows.
  LRESULT ignored = 0;
  for (pid_t pid : pids) SendFrame(pid, frame, limit, &ignored);
}

bool BusHasProcess(pid_t pid) {
  struct stat st;
  if (stat(SocketPath(SendDirectory(), pid).c_str(), &st) != 0) return false;
  return !ProcessGone(pid);
}

}  // namespace detail
}  // namespace port
