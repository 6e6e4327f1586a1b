// Runs a table of socket-notification scenarios against the WSAAsyncSelect
// of the system it was built for, and prints one line per scenario, so that
// the Linux build (the port layer) and the Windows build (ws2_32, run under
// Wine) can be compared.
//
//   sock_diff_runner [SCENARIO...]      (none: every scenario)
//
// Each scenario drives one client socket on the loopback interface through
// its steps; its peers (a listener, the accepted end) are plain sockets of
// the same program, and a reset is SO_LINGER {1, 0} and a close. The window
// that takes the notifications is a hidden window of this program, served by
// the plain main loop (the thread's message pump on Windows).
//
// Output, one line per scenario, fields separated by a tab:
//   <scenario>  <notifications of step 1> | <notifications of step 2> | ...
// A notification is the event's name (CONNECT, READ, WRITE, CLOSE), with
// ":<WinSock error>" when it carries one, in the order they were posted.
//
// A step waits for the notification it brings with a time limit, then goes
// on serving the loop a short while to collect what follows it: a second
// notification that should never come cannot be waited for, only watched for
// during a bounded time. A step that brings none only watches.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "platform/winsock.h"

namespace {

const UINT kNotify = WM_USER + 0x111;
// How long a step waits for the notification it brings, and how long it
// watches for more after it (or, when it brings none, at all).
const int kAwaitMs = 5000;
const int kWatchMs = 300;
// An unanswered connect is watched this long.
const int kUnansweredMs = 1500;

struct Note {
  int event;
  int error;
};

SOCKET g_watched = INVALID_SOCKET;
std::vector<std::vector<Note>> g_steps;
// Whether the window takes the bytes of a read notification (else they stay
// in the socket: no read renews the notification).
bool g_readOnNotify = true;

// Everything that waits now, without blocking; the count.
size_t Drain(SOCKET s) {
  size_t total = 0;
  char buf[4096];
  for (;;) {
    const int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotify) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const SOCKET s = static_cast<SOCKET>(wParam);
  if (s != g_watched) return 0;
  const int event = WSAGETSELECTEVENT(lParam);
  if (!g_steps.empty()) g_steps.back().push_back(Note{event, WSAGETSELECTERROR(lParam)});
  if (event == FD_READ && g_readOnNotify) Drain(s);
  return 0;
}

int CountEvent(int event) {
  int n = 0;
  for (const Note& note : g_steps.back())
    if (note.event == event) ++n;
  return n;
}

// Serves the loop for ms milliseconds, or until done() (then true).
bool Serve(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done && done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    port::GetPlainLoop().RunOnce(static_cast<int>(left < 20 ? left : 20));
  }
}

// Starts a step: what the action does is recorded in it.
void Step(const std::function<void()>& action) {
  g_steps.emplace_back();
  if (action) action();
}

// The step's notification of this kind, then what follows within the
// watching time.
void Await(int event) {
  Serve(kAwaitMs, [event] { return CountEvent(event) > 0; });
  Serve(kWatchMs, nullptr);
}

// A step that brings nothing of its own: only watched.
void Watch(int ms = kWatchMs) { Serve(ms, nullptr); }

class Scenario {
 public:
  explicit Scenario(HWND hwnd) : hwnd_(hwnd) {}
  ~Scenario() {
    if (client_ != INVALID_SOCKET) closesocket(client_);
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    for (SOCKET s : others_) closesocket(s);
    g_watched = INVALID_SOCKET;
  }

  // A listener on 127.0.0.1 (backlog as given); its port.
  int Listen(int backlog = 5) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, backlog);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  // A port nobody listens on.
  int FreePort() {
    const int port = Listen();
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return port;
  }
  // Fills the listener's queue of waiting connections: a listener with a
  // backlog of 0 takes one and then drops the SYNs of the next.
  void FillBacklog(int port) {
    SOCKET filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    others_.push_back(filler);
  }
  // The client socket under test, its notifications asked for before the
  // connect (as the TCP transport does), the connect started.
  void Connect(int port, long events) {
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    g_watched = client_;
    Select(events);
    sockaddr_in a = Loopback(port);
    connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Connected: FD_CONNECT and FD_WRITE have come and the peer is accepted.
  void Connected(long events) {
    const int port = Listen();
    Step([&] { Connect(port, events); });
    Await(FD_WRITE);
    peer_ = accept(listener_, nullptr, nullptr);
  }
  void Select(long events) { WSAAsyncSelect(client_, hwnd_, events ? kNotify : 0, events); }
  void PeerSends(const char* text) {
    send(peer_, text, static_cast<int>(strlen(text)), MSG_NOSIGNAL);
  }
  void PeerCloses() {
    closesocket(peer_);
    peer_ = INVALID_SOCKET;
  }
  void PeerResets() {
    linger abort = {1, 0};
    setsockopt(peer_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    PeerCloses();
  }
  // Sends until the socket takes no more; the bytes it took.
  size_t FillSendBuffer() {
    std::string block(65536, 'f');
    size_t total = 0;
    for (int i = 0; i < 100000; ++i) {
      const int n = static_cast<int>(send(client_, block.data(), static_cast<int>(block.size()),
                                          MSG_NOSIGNAL));
      // As a WinSock program learns it: the error says the send would block.
      if (n <= 0 && WSAGetLastError() == WSAEWOULDBLOCK) break;
      if (n <= 0) return 0;
      total += static_cast<size_t>(n);
    }
    return total;
  }
  // The peer reads this many bytes, while the loop is served.
  void PeerReads(size_t count) {
    unsigned long on = 1;
    ioctlsocket(peer_, FIONBIO, &on);
    size_t got = 0;
    Serve(kAwaitMs, [&] {
      got += Drain(peer_);
      return got >= count;
    });
  }

  SOCKET client() const { return client_; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<unsigned short>(port));
    return a;
  }

  HWND hwnd_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  std::vector<SOCKET> others_;
};

const long kAll = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;
// What the TCP transport asks for once connected, and when it reads again.
const long kReading = FD_READ | FD_WRITE | FD_CLOSE;

struct ScenarioEntry {
  const char* name;
  std::function<void(Scenario&)> run;
};

const ScenarioEntry kScenarios[] = {
    {"connect_refused",
     [](Scenario& sc) {
       const int port = sc.FreePort();
       Step([&] { sc.Connect(port, kAll); });
       Await(FD_CONNECT);
     }},
    {"connect_unanswered",
     [](Scenario& sc) {
       const int port = sc.Listen(0);
       sc.FillBacklog(port);
       Step([&] { sc.Connect(port, kAll); });
       Watch(kUnansweredMs);
     }},
    {"connect_and_write", [](Scenario& sc) { sc.Connected(kAll); }},
    {"peer_close",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] { sc.PeerCloses(); });
       Await(FD_CLOSE);
     }},
    // The bytes and the close arrive together, before the program has read.
    {"peer_close_unread",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.PeerSends("abc");
         sc.PeerCloses();
       });
       Await(FD_CLOSE);
     }},
    {"reset",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] { sc.PeerSends("abc"); });
       Await(FD_READ);
       Step([&] { sc.PeerResets(); });
       Await(FD_CLOSE);
     }},
    {"reset_unread",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.PeerSends("abc");
         sc.PeerResets();
       });
       Await(FD_CLOSE);
     }},
    // A program that leaves the bytes of a read notification in the socket,
    // then reads them later.
    {"read_not_taken",
     [](Scenario& sc) {
       g_readOnNotify = false;
       sc.Connected(kAll);
       Step([&] { sc.PeerSends("abc"); });
       Await(FD_READ);
       Step([&] {
         Drain(sc.client());
         sc.PeerCloses();
       });
       Await(FD_CLOSE);
     }},
    // Notifications stopped (events 0, as the transport pauses its reading),
    // the peer goes meanwhile, then asked for again.
    {"stop_close_restart",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.Select(0);
         sc.PeerSends("abc");
         sc.PeerCloses();
       });
       Watch();
       Step([&] { sc.Select(kReading); });
       Await(FD_CLOSE);
     }},
    {"stop_reset_restart",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.Select(0);
         sc.PeerResets();
       });
       Watch();
       Step([&] { sc.Select(kReading); });
       Await(FD_CLOSE);
     }},
    {"stop_reset_unread_restart",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.Select(0);
         sc.PeerSends("abc");
         Watch();  // the bytes arrive before the reset
         sc.PeerResets();
       });
       Watch();
       Step([&] { sc.Select(kReading); });
       Await(FD_CLOSE);
     }},
    // Stopped and asked for again while the connection is well.
    {"stop_restart",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] {
         sc.Select(0);
         sc.PeerSends("abc");
       });
       Watch();
       Step([&] { sc.Select(kReading); });
       Await(FD_READ);
     }},
    // The send buffer filled (no notification), then the peer reads it all.
    {"send_buffer_full",
     [](Scenario& sc) {
       sc.Connected(kAll);
       size_t sent = 0;
       Step([&] { sent = sc.FillSendBuffer(); });
       Watch();
       Step([&] { sc.PeerReads(sent); });
       Await(FD_WRITE);
     }},
    {"select_again_after_close",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] { sc.PeerCloses(); });
       Await(FD_CLOSE);
       Step([&] { sc.Select(kReading); });
       Await(FD_CLOSE);
     }},
    {"select_again_after_reset",
     [](Scenario& sc) {
       sc.Connected(kAll);
       Step([&] { sc.PeerResets(); });
       Await(FD_CLOSE);
       Step([&] { sc.Select(kReading); });
       Await(FD_CLOSE);
     }},
};

const char* EventName(int event) {
  switch (event) {
    case FD_READ: return "READ";
    case FD_WRITE: return "WRITE";
    case FD_OOB: return "OOB";
    case FD_ACCEPT: return "ACCEPT";
    case FD_CONNECT: return "CONNECT";
    case FD_CLOSE: return "CLOSE";
    default: return "EVENT";
  }
}

// A step's notifications, "-" for none; a notification repeated back to back
// is written once with "+", as how often it comes depends on the timing.
std::string Describe() {
  std::string out;
  for (size_t i = 0; i < g_steps.size(); ++i) {
    std::string step, last;
    for (const Note& note : g_steps[i]) {
      std::string token = EventName(note.event);
      if (token == "EVENT") token += "=" + std::to_string(note.event);
      if (note.error != 0) token += ":" + std::to_string(note.error);
      if (token == last) {
        if (step.back() != '+') step += '+';
        continue;
      }
      step += (step.empty() ? "" : " ") + token;
      last = token;
    }
    out += (i == 0 ? "" : " | ") + (step.empty() ? std::string("-") : step);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    fprintf(stderr, "no sockets\n");
    return 1;
  }
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = NotifyProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "sock_diff_runner";
  if (!RegisterClassA(&wc)) {
    fprintf(stderr, "no window class\n");
    return 1;
  }
  HWND hwnd = CreateWindowExA(0, "sock_diff_runner", "", 0, 0, 0, 0, 0, 0, 0, wc.hInstance,
                              nullptr);
  if (!hwnd) {
    fprintf(stderr, "no window\n");
    return 1;
  }
  int ran = 0;
  for (const ScenarioEntry& entry : kScenarios) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i)
      if (strcmp(argv[i], entry.name) == 0) wanted = true;
    if (!wanted) continue;
    g_steps.clear();
    g_readOnNotify = true;
    {
      Scenario sc(hwnd);
      entry.run(sc);
    }
    // Nothing of the socket is left to come after it is closed.
    Serve(50, nullptr);
    printf("%s\t%s\n", entry.name, Describe().c_str());
    fflush(stdout);
    ++ran;
  }
  DestroyWindow(hwnd);
  WSACleanup();
  if (ran == 0) {
    fprintf(stderr, "no such scenario\n");
    return 2;
  }
  return 0;
}
