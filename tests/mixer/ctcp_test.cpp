// The TCP transport against real loopback sockets, driven by the plain main
// loop: connection outcomes, the three receive modes, listening, and the
// closing operations. The peer side uses plain blocking sockets.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#endif

#include <string>

#include "mixer/ctcp.h"
#include "platform/mainloop.h"
#include "support/events.h"
#include "tests/mixer/testenv.h"

namespace {

const int kLimitMs = 5000;

bool RunUntil(const std::function<bool()>& done, int limitMs = kLimitMs) {
  return port::GetPlainLoop().RunUntil(done, limitMs);
}

// A loopback listener on a port the system chose.
struct Peer {
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  Peer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(listener, 5);
    socklen_t n = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~Peer() { closesocket(listener); }
  SOCKET Accept() { return accept(listener, nullptr, nullptr); }
};

// A port with nobody listening on it.
int FreePort() {
  Peer p;
  return p.port;
}

void SendText(SOCKET fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Descriptors (on Windows handles, sockets among them) the process holds.
int OpenDescriptors() {
#ifdef _WIN32
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return static_cast<int>(n);
#else
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d != nullptr && readdir(d) != nullptr) ++n;
  if (d != nullptr) closedir(d);
  return n;
#endif
}

std::string DataText(const EventRecorder& r) {
  std::string all;
  for (const RecordedEvent& e : r.events) {
    if (e.code == EV_TCP_DATA && e.first > 0) all.append(e.bytes.begin(), e.bytes.end());
  }
  return all;
}

// Client connected to a Peer in the given mode; the peer's end is `server`.
struct Link {
  EventRecorder r;
  ctcp tcp;
  Peer peer;
  SOCKET socket = INVALID_SOCKET;
  SOCKET server = INVALID_SOCKET;
  explicit Link(int32_t mode, int32_t recordLength = 0) {
    EXPECT_EQ(tcp.Init(&r, 7, mode, recordLength), 0);
  }
  void Open() {
    socket = tcp.Connect("127.0.0.1", peer.port);
    ASSERT_GT(socket, 0);
    ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_CONNECTED) == 1; }));
    server = peer.Accept();
    ASSERT_NE(server, INVALID_SOCKET);
  }
  ~Link() {
    if (server != INVALID_SOCKET) closesocket(server);
  }
  // Data events with a positive count, as texts.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const RecordedEvent& e : r.events) {
      if (e.code == EV_TCP_DATA && e.first > 0) out.emplace_back(e.bytes.begin(), e.bytes.end());
    }
    return out;
  }
};

}  // namespace

TEST(Ctcp, RefusedConnectGivesClosedThenRefusedWithTheHostNameAndError) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    EventRecorder r;
    ctcp tcp;
    ASSERT_EQ(tcp.Init(&r, 7, ctcp::TCP_MODE_RAW, 0), 0);
    const SOCKET s = tcp.Connect(host, FreePort());
    ASSERT_GT(s, 0);
    ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_REFUSED) > 0; })) << host;
    ASSERT_EQ(r.Codes(), (std::vector<int32_t>{EV_TCP_CLOSED, EV_TCP_REFUSED}));
    for (const RecordedEvent& e : r.events) {
      EXPECT_EQ(e.instanceId, 7);
      EXPECT_EQ(e.first, s);
    }
    EXPECT_FALSE(r.events[0].hasData);
    EXPECT_EQ(r.events[1].text, host);
    EXPECT_EQ(r.events[1].second, WSAECONNREFUSED);
  }
}

TEST(Ctcp, ConnectThatFailsAtOnceIsReportedAndReleasesItsSocket) {
  // An empty host: no name to connect to, so the attempt fails at once.
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 3, ctcp::TCP_MODE_RAW, 0), 0);
  // The first attempt may open the loop's own descriptors; count after it.
  int before = 0;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    ASSERT_GT(tcp.Connect("", FreePort()), 0);
    ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_FAILED) + r.Count(EV_TCP_REFUSED) == attempt; }));
    // Windows takes an empty name for this computer, where nothing listens on
    // the port; elsewhere it is no host at all. Either way the reason comes.
    const RecordedEvent& last = r.events.back();
    if (last.code == EV_TCP_FAILED)
      EXPECT_EQ(last.second, WSAHOST_NOT_FOUND);
    else
      EXPECT_EQ(last.second, WSAECONNREFUSED);
    if (attempt == 1) before = OpenDescriptors();
  }
  EXPECT_EQ(r.Count(EV_TCP_CLOSED), 4);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The unspecified address means "no mixer configured": as under WinSock the
// attempt fails (10049) instead of reaching a listener on this machine.
TEST(Ctcp, ConnectToTheUnspecifiedAddressFailsLikeWinsock) {
  Peer local;
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 2, ctcp::TCP_MODE_RAW, 0), 0);
  ASSERT_GT(tcp.Connect("0.0.0.0", local.port), 0);
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_FAILED) == 1; }));
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{EV_TCP_CLOSED, EV_TCP_FAILED}));
  EXPECT_EQ(r.events[1].text, "0.0.0.0");
  EXPECT_EQ(r.events[1].second, WSAEADDRNOTAVAIL);
}

// A retry while the previous attempt still hangs gives the old attempt up, so
// the two can never both connect. A listener whose accept queue is full drops
// SYNs, which keeps connects waiting until it accepts.
TEST(Ctcp, RetryWhileAnAttemptHangsClosesTheOldAttempt) {
  Peer peer;
  closesocket(peer.listener);
  peer.listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(peer.port));
  ASSERT_EQ(bind(peer.listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(peer.listener, 0), 0);
  const SOCKET filler = ConnectTo(peer.port);  // fills the accept queue
  ASSERT_NE(filler, INVALID_SOCKET);

  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 0, ctcp::TCP_MODE_RAW, 0), 0);
  const SOCKET first = tcp.Connect("127.0.0.1", peer.port);
  ASSERT_GT(first, 0);
  port::GetPlainLoop().RunOnce(50);
  ASSERT_TRUE(r.events.empty());  // still waiting
  const SOCKET second = tcp.Connect("127.0.0.1", peer.port);
  ASSERT_EQ(r.Codes(), std::vector<int32_t>{EV_TCP_CLOSED});
  EXPECT_EQ(r.events[0].first, first);

  // Room in the queue: the retransmitted SYN of the second attempt gets in.
  const SOCKET accepted = peer.Accept();
  closesocket(accepted);
  closesocket(filler);
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_CONNECTED) == 1; }, 20000));
  EXPECT_EQ(r.events.back().first, second);
  const SOCKET server = peer.Accept();
  ASSERT_NE(server, INVALID_SOCKET);
  closesocket(server);
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_CLOSED) == 2; }));
  EXPECT_EQ(r.Count(EV_TCP_CONNECTED), 1);
}

TEST(Ctcp, ConnectAgainWhileConnectedReplacesTheConnection) {
  Link link(ctcp::TCP_MODE_RAW);
  link.Open();
  const SOCKET second = link.tcp.Connect("127.0.0.1", link.peer.port);
  ASSERT_EQ(link.r.Codes(), (std::vector<int32_t>{EV_TCP_CONNECTED, EV_TCP_CLOSED}));
  EXPECT_EQ(link.r.events[1].first, link.socket);
  ASSERT_TRUE(RunUntil([&] { return link.r.Count(EV_TCP_CONNECTED) == 2; }));
  EXPECT_EQ(link.r.events.back().first, second);
  char byte;
  EXPECT_EQ(recv(link.server, &byte, 1, 0), 0);  // the first connection is gone
  const SOCKET server2 = link.peer.Accept();
  SendText(server2, "x");
  ASSERT_TRUE(RunUntil([&] { return DataText(link.r) == "x"; }));
  closesocket(server2);
}

// The owner's retry timer may come before the connect notification has been
// handled (a loaded machine): it asks the socket whether the peer accepted.
TEST(Ctcp, ConnectionEstablishedAsksTheSocketNotTheNotifications) {
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 7, ctcp::TCP_MODE_RAW, 0), 0);
  EXPECT_FALSE(tcp.ConnectionEstablished());
  ASSERT_GT(tcp.Connect("127.0.0.1", FreePort()), 0);
  EXPECT_FALSE(tcp.ConnectionEstablished()) << "refused, or still waiting for the answer";

  Peer peer;
  const SOCKET s = tcp.Connect("127.0.0.1", peer.port);
  ASSERT_GT(s, 0);
  // The handshake is over once the peer accepts; no notification has run.
  const SOCKET server = peer.Accept();
  ASSERT_NE(server, INVALID_SOCKET);
  EXPECT_TRUE(tcp.ConnectionEstablished());
  EXPECT_EQ(r.Count(EV_TCP_CONNECTED), 0);

  tcp.CloseSocket(s);
  EXPECT_FALSE(tcp.ConnectionEstablished());
  closesocket(server);
}

TEST(Ctcp, RawDataArrivesAndPeerCloseGivesClosedOnly) {
  Link link(ctcp::TCP_MODE_RAW);
  link.Open();
  EXPECT_EQ(link.r.events[0].first, link.socket);
  const std::string data(40, 'k');
  SendText(link.server, data.substr(0, 25));
  SendText(link.server, data.substr(25));
  ASSERT_TRUE(RunUntil([&] { return DataText(link.r).size() >= 40; }));
  EXPECT_EQ(DataText(link.r), data);
  for (const RecordedEvent& e : link.r.events) {
    if (e.code == EV_TCP_DATA) {
      EXPECT_EQ(e.second, link.socket);
    }
  }

  closesocket(link.server);
  link.server = INVALID_SOCKET;
  ASSERT_TRUE(RunUntil([&] { return link.r.Count(EV_TCP_CLOSED) == 1; }));
  EXPECT_EQ(link.r.Count(EV_TCP_REFUSED) + link.r.Count(EV_TCP_FAILED), 0);
  EXPECT_EQ(link.r.events.back().code, EV_TCP_CLOSED);
  EXPECT_EQ(link.r.events.back().first, link.socket);
  EXPECT_EQ(link.tcp.ConnectionSocket(), 0);
}

// While reading is paused the bytes stay in the socket until the sender is
// held back; a close the sender makes meanwhile comes after every byte it
// sent, once reading resumes.
TEST(Ctcp, PausedReadingHoldsTheSenderBackAndLosesNothing) {
  Link link(ctcp::TCP_MODE_RAW);
  link.Open();
  SendText(link.server, "abc");
  ASSERT_TRUE(RunUntil([&] { return DataText(link.r) == "abc"; }));

  link.tcp.PauseReading();
  unsigned long nonBlocking = 1;
  ASSERT_EQ(ioctlsocket(link.server, FIONBIO, &nonBlocking), 0);
  std::string sent;
  const std::string block(65536, 'z');
  for (int i = 0; sent.size() < (64u << 20); ++i) {
    std::string piece = block;
    piece[0] = static_cast<char>('A' + i % 26);
    const int n = static_cast<int>(send(link.server, piece.data(), piece.size(), MSG_NOSIGNAL));
    if (n <= 0) break;
    sent += piece.substr(0, n);
  }
  ASSERT_LT(sent.size(), 64u << 20) << "the sender was never held back";
  closesocket(link.server);
  link.server = INVALID_SOCKET;
  // Nothing is read while paused, and the close is not reported before the bytes.
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(DataText(link.r), "abc");
  EXPECT_EQ(link.r.Count(EV_TCP_CLOSED), 0);

  link.tcp.ResumeReading();
  EXPECT_TRUE(RunUntil([&] { return link.r.Count(EV_TCP_CLOSED) >= 1; }, 20000));
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(link.r.Count(EV_TCP_CLOSED), 1) << "the close was reported more than once";
  EXPECT_TRUE(DataText(link.r) == "abc" + sent) << "read " << DataText(link.r).size() << " of "
                                                << sent.size() + 3 << " bytes";
  EXPECT_EQ(link.r.events.back().code, EV_TCP_CLOSED);
  EXPECT_EQ(link.tcp.ConnectionSocket(), 0);
}

// A peer that goes is reported closed whatever the reading was doing: paused
// (the loss is found when reading resumes) or reading again after a pause.
// A close comes after every byte sent before it; a reset is a failure with
// its reason, after the bytes read before it (what still waited in the
// socket is lost, as WinSock drops it).
TEST(Ctcp, APeerThatGoesIsReportedWhetherReadingIsPausedOrResumed) {
  const struct Case {
    const char* name;
    bool reset;
    bool bytesWaiting;  // bytes sent after the pause, unread at the loss
    bool resumeFirst;   // reading resumes before the loss, not after it
  } cases[] = {
      {"close while paused, bytes waiting", false, true, false},
      {"close while paused, nothing waiting", false, false, false},
      {"reset while paused, bytes waiting", true, true, false},
      {"reset while paused, nothing waiting", true, false, false},
      {"close after resuming, bytes waiting", false, true, true},
      {"reset after resuming, bytes waiting", true, true, true},
      {"reset after resuming, nothing waiting", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link(ctcp::TCP_MODE_RAW);
    link.Open();
    if (HasFatalFailure()) return;
    SendText(link.server, "abc");
    ASSERT_TRUE(RunUntil([&] { return DataText(link.r) == "abc"; }));

    link.tcp.PauseReading();
    if (c.resumeFirst) link.tcp.ResumeReading();
    std::string sent = "abc";
    if (c.bytesWaiting) {
      std::string more(20000, 'w');
      more[0] = 'X';
      SendText(link.server, more);
      sent += more;
    }
    if (c.reset) {
      linger abort = {1, 0};
      setsockopt(link.server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
    }
    closesocket(link.server);
    link.server = INVALID_SOCKET;
    if (!c.resumeFirst) {
      RunUntil([] { return false; }, 100);
      EXPECT_EQ(link.r.Count(EV_TCP_CLOSED), 0) << "reported while paused";
      link.tcp.ResumeReading();
    }

    const bool reported = RunUntil([&] { return link.r.Count(EV_TCP_CLOSED) == 1; });
    EXPECT_TRUE(reported) << "the loss was never reported";
    if (!reported) continue;
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(link.r.Count(EV_TCP_CLOSED), 1);
    EXPECT_EQ(link.tcp.ConnectionSocket(), 0);
    const std::string got = DataText(link.r);
    std::vector<int32_t> tail = {EV_TCP_CLOSED};
    if (c.reset) {
      tail.push_back(EV_TCP_FAILED);
      EXPECT_EQ(link.r.Count(EV_TCP_FAILED), 1);
      EXPECT_EQ(link.r.events.back().second, WSAECONNRESET);
      EXPECT_TRUE(got.size() >= 3 && sent.compare(0, got.size(), got) == 0)
          << "read " << got.size() << " bytes that are not what was sent";
    } else {
      EXPECT_EQ(link.r.Count(EV_TCP_FAILED) + link.r.Count(EV_TCP_REFUSED), 0);
      EXPECT_TRUE(got == sent) << "read " << got.size() << " of " << sent.size() << " bytes";
    }
    const std::vector<int32_t> codes = link.r.Codes();
    ASSERT_GE(codes.size(), tail.size());
    EXPECT_EQ(std::vector<int32_t>(codes.end() - tail.size(), codes.end()), tail)
        << "the bytes read must come before the close";
  }
}

TEST(Ctcp, SendReachesThePeer) {
  Link link(ctcp::TCP_MODE_RAW);
  link.Open();
  EXPECT_EQ(link.tcp.Send(link.socket, "ping", 4), 4);
  char buffer[8] = {};
  ASSERT_EQ(recv(link.server, buffer, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(buffer), "ping");
}

TEST(Ctcp, FixedLengthRecordsWaitForTheirLastByte) {
  Link link(ctcp::TCP_MODE_FIXED, 4);
  link.Open();
  SendText(link.server, "0123456789");
  ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 2; }));
  SendText(link.server, "ab");
  ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 3; }));
  EXPECT_EQ(link.Records(), (std::vector<std::string>{"0123", "4567", "89ab"}));
  for (const RecordedEvent& e : link.r.events) {
    if (e.code == EV_TCP_DATA) {
      EXPECT_EQ(e.first, 4);
    }
  }
}

TEST(Ctcp, FixedLengthWithoutLineEndsDropsCarriageReturnsAndLineFeeds) {
  Link link(ctcp::TCP_MODE_FIXED, 4);
  link.tcp.SetKeepLineEnds(0);
  link.Open();
  SendText(link.server, "ab\r\ncd\nefgh");
  ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 2; }));
  EXPECT_EQ(link.Records(), (std::vector<std::string>{"abcd", "efgh"}));
}

TEST(Ctcp, TerminatorModeDeliversLinesWithTheirTerminator) {
  struct Case {
    int keepLineEnds;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, {"AB\r", "C\r"}},
      {1, {"AB\r", "\nC\r"}},
  };
  for (const Case& c : cases) {
    Link link(13);
    link.tcp.SetKeepLineEnds(c.keepLineEnds);
    link.Open();
    SendText(link.server, "AB\r\nC\r");
    ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 2; }));
    EXPECT_EQ(link.Records(), c.lines) << "keep line ends " << c.keepLineEnds;
    EXPECT_EQ(link.r.events[1].first, 3);
  }
}

TEST(Ctcp, OverlongLineIsDiscardedAndTheNextByteStartsANewOne) {
  Link link('\n');
  link.Open();
  // 16383 bytes with the terminator still fit; one more without it do not.
  // One notification per byte: allow for slow (sanitized) builds.
  const int limit = 60000;
  SendText(link.server, std::string(16382, 'x') + "\n");
  ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 1; }, limit));
  EXPECT_EQ(link.Records()[0].size(), 16383u);

  SendText(link.server, std::string(16383, 'x') + "y\n");
  ASSERT_TRUE(RunUntil([&] { return link.Records().size() == 2; }, limit));
  EXPECT_EQ(link.Records()[1], "y\n");
}

TEST(Ctcp, ListenWithKeepListeningClearedAcceptsOneClient) {
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 9, ctcp::TCP_MODE_RAW, 0), 0);
  ASSERT_EQ(tcp.Listen(0, 0), 0);
  const int port = tcp.ListenPort();
  ASSERT_GT(port, 0);

  const SOCKET client = ConnectTo(port);
  ASSERT_NE(client, INVALID_SOCKET);
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_ACCEPTED) == 1; }));
  const RecordedEvent accepted = r.events[0];
  sockaddr_in local = {};
  socklen_t n = sizeof(local);
  getsockname(client, reinterpret_cast<sockaddr*>(&local), &n);
  EXPECT_EQ(accepted.instanceId, 9);
  EXPECT_EQ(accepted.second, ntohs(local.sin_port));
  EXPECT_EQ(accepted.text, "127.0.0.1");
  EXPECT_EQ(tcp.ListenSocket(), 0);
  EXPECT_EQ(ConnectTo(port), INVALID_SOCKET);  // nobody listens any more

  // The accepted connection reports like any other.
  SendText(client, "hello");
  ASSERT_TRUE(RunUntil([&] { return DataText(r) == "hello"; }));
  EXPECT_EQ(r.events.back().second, accepted.first);
  closesocket(client);
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_CLOSED) == 1; }));
  EXPECT_EQ(r.events.back().first, accepted.first);
}

TEST(Ctcp, ListenKeepsListeningByDefault) {
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 0, ctcp::TCP_MODE_RAW, 0), 0);
  ASSERT_EQ(tcp.Listen(0, 1), 0);
  const SOCKET a = ConnectTo(tcp.ListenPort());
  const SOCKET b = ConnectTo(tcp.ListenPort());
  ASSERT_TRUE(RunUntil([&] { return r.Count(EV_TCP_ACCEPTED) == 2; }));
  EXPECT_NE(tcp.ListenSocket(), 0);
  EXPECT_NE(r.events[0].first, r.events[1].first);
  closesocket(a);
  closesocket(b);
}

TEST(Ctcp, ListenOnAPortInUseFails) {
  Peer busy;
  EventRecorder r;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&r, 0, ctcp::TCP_MODE_RAW, 0), 0);
  EXPECT_EQ(tcp.Listen(busy.port, 1), -1);
  EXPECT_EQ(tcp.ListenSocket(), 0);
  EXPECT_TRUE(r.events.empty());
}

TEST(Ctcp, ClosedownRunsOnceAndCloseSocketOfZeroDoesNothing) {
  EventRecorder r;
  {
    ctcp tcp;
    ASSERT_EQ(tcp.Init(&r, 5, ctcp::TCP_MODE_RAW, 0), 0);
    ASSERT_EQ(tcp.Listen(0, 1), 0);
    const int port = tcp.ListenPort();
    tcp.CloseSocket(0);
    EXPECT_TRUE(r.events.empty());
    tcp.Closedown();
    tcp.Closedown();
    EXPECT_EQ(tcp.ListenSocket(), 0);
    EXPECT_EQ(ConnectTo(port), INVALID_SOCKET);
  }  // the destructor's Closedown does nothing more
  ASSERT_EQ(r.Codes(), std::vector<int32_t>{EV_TCP_CLOSEDOWN});
  EXPECT_EQ(r.events[0].instanceId, 5);
  EXPECT_EQ(r.events[0].first, 0);

  EventRecorder r2;
  { ctcp tcp; tcp.Init(&r2, 0, ctcp::TCP_MODE_RAW, 0); }
  EXPECT_EQ(r2.Codes(), std::vector<int32_t>{EV_TCP_CLOSEDOWN});
}

TEST(Ctcp, TracesOnlyWhileTheTraceFlagIsSet) {
  for (int flag : {0, 1}) {
    EventRecorder r;
    ctcp tcp;
    ASSERT_EQ(tcp.Init(&r, 7, ctcp::TCP_MODE_RAW, 0), 0);
    tcp.SetTrace(flag);
    const int port = FreePort();
    std::vector<std::string> lines = CaptureStderrLines([&] {
      tcp.Connect("127.0.0.1", port);
      RunUntil([&] { return r.Count(EV_TCP_REFUSED) == 1; });
    });
    ASSERT_EQ(r.Count(EV_TCP_REFUSED), 1);
    if (flag == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "CTCP : Instance Id 7 attempting connection to 127.0.0.1 on port " +
                            std::to_string(port));
    EXPECT_EQ(lines[1].rfind("CTCP : Instance Id 7 closing socket ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "CTCP : Instance Id 7 : Connect refused on 127.0.0.1");
  }
}
