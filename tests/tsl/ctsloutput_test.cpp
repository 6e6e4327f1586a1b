// The TSL sender against receivers on the loopback interface written from
// the protocols' layouts (tests/tsl/tslreceiver.h), driven by the plain main
// loop: the whole state at start and on each tick over UDP, each change at
// once, TCP with its reconnects and a receiver that stops reading, and 3.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/winsock.h"
#include "support/diagnostics.h"
#include "tests/common/testenv.h"
#include "tests/tsl/tslreceiver.h"
#include "tsl/ctsloutput.h"

namespace {

const int kLimitMs = 10000;

// Turns the loop in short steps, so that done() also sees what arrives on
// sockets the loop does not watch.
bool Wait(const std::function<bool()>& done, int limitMs = kLimitMs) {
  for (int waited = 0; waited < limitMs; waited += 5) {
    if (done()) return true;
    port::GetPlainLoop().RunOnce(5);
  }
  return done();
}

void NonBlocking(SOCKET s) {
  unsigned long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

int BoundPort(SOCKET s) {
  sockaddr_in a = {};
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

SOCKET Bound(int type, int port = 0) {
  SOCKET s = socket(AF_INET, type, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  NonBlocking(s);
  return s;
}

struct UdpReceiver {
  SOCKET s = Bound(SOCK_DGRAM);
  int port = BoundPort(s);
  std::vector<std::string> datagrams;
  ~UdpReceiver() { closesocket(s); }
  void Read() {
    char b[4096];
    int n;
    while ((n = static_cast<int>(recv(s, b, sizeof b, 0))) > 0)
      datagrams.push_back(std::string(b, n));
  }
  bool WaitCount(size_t count) {
    return Wait([&] {
      Read();
      return datagrams.size() >= count;
    });
  }
};

// A TCP receiver: listens, accepts one connection at a time and takes the
// stream apart.
struct TcpReceiver {
  SOCKET listener = INVALID_SOCKET;
  SOCKET peer = INVALID_SOCKET;
  TslStreamReader stream;
  explicit TcpReceiver(int port = 0, int receiveBuffer = 0) {
    listener = Bound(SOCK_STREAM, port);
    if (receiveBuffer > 0)  // taken over by the accepted connection
      setsockopt(listener, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                 sizeof receiveBuffer);
    listen(listener, 5);
  }
  ~TcpReceiver() {
    if (peer != INVALID_SOCKET) closesocket(peer);
    closesocket(listener);
  }
  int Port() { return BoundPort(listener); }
  bool WaitAccept() {
    return Wait([&] {
      peer = accept(listener, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return false;
      NonBlocking(peer);
      return true;
    });
  }
  void Read() {
    char b[65536];
    int n;
    while ((n = static_cast<int>(recv(peer, b, sizeof b, 0))) > 0) stream.Feed(std::string(b, n));
  }
  bool WaitPackets(size_t count) {
    return Wait([&] {
      Read();
      return stream.packets.size() >= count;
    });
  }
  void Hangup() {
    closesocket(peer);
    peer = INVALID_SOCKET;
  }
};

// The lines the sender says.
struct SaidLines {
  std::vector<std::string> lines;
  SaidLines() {
    SetDiagUserSink([](void* self, const char* text) {
      static_cast<SaidLines*>(self)->lines.push_back(text);
    }, this);
  }
  ~SaidLines() { ClearDiagUserSink(this); }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
  }
};

ctslsettings Settings(std::map<std::string, std::string> keys, int port) {
  keys["TslAddress"] = "127.0.0.1";
  keys["TslPort"] = std::to_string(port);
  ctslsettings s;
  std::vector<std::string> problems;
  EXPECT_TRUE(s.Read([&keys](const char* key) { return keys[key]; }, &problems))
      << (problems.empty() ? "" : problems[0]);
  return s;
}

// The source slots on air, as the engine would answer.
struct Tally {
  bool on[121] = {};
  std::function<bool(int)> Reader() {
    return [this](int source) { return on[source]; };
  }
};

TslDisplay OneDisplay(const std::string& packet) {
  std::vector<TslDisplay> displays;
  std::string why;
  EXPECT_TRUE(ParseTsl5Packet(packet, &displays, &why)) << why;
  EXPECT_EQ(displays.size(), 1u) << "one display message per packet";
  return displays.empty() ? TslDisplay() : displays[0];
}

// The 120 packets from `first` on are the whole state, in source order.
void ExpectWholeState(const std::vector<std::string>& packets, size_t first, const Tally& tally,
                      int screen, int offset, const std::map<int, std::string>& labels) {
  ASSERT_GE(packets.size(), first + 120);
  for (int source = 1; source <= 120; ++source) {
    TslDisplay d = OneDisplay(packets[first + source - 1]);
    EXPECT_EQ(d.screen, screen);
    EXPECT_EQ(d.index, source + offset);
    EXPECT_EQ(d.RightTally(), tally.on[source] ? 1 : 0) << source;
    EXPECT_EQ(d.TextTally(), tally.on[source] ? 1 : 0) << source;
    EXPECT_EQ(d.LeftTally(), 0);
    EXPECT_EQ(d.Brightness(), 3);
    auto label = labels.find(source);
    EXPECT_EQ(d.text, label == labels.end() ? std::to_string(source) : label->second);
  }
}

TEST(TslOutput, Udp5SendsTheWholeStateAtStartEachChangeAtOnceAndTheWholeStateEachTick) {
  UdpReceiver receiver;
  Tally tally;
  tally.on[4] = true;
  ctsloutput output(Settings({{"TslProtocol", "5.0"}, {"TslScreen", "3"}, {"TslIndexOffset", "10"},
                              {"TslLabel005", "CAM 5"}},
                             receiver.port),
                    tally.Reader());
  std::string error;
  ASSERT_TRUE(output.Start(&error)) << error;
  ASSERT_TRUE(receiver.WaitCount(120));
  ExpectWholeState(receiver.datagrams, 0, tally, 3, 10, {{5, "CAM 5"}});

  tally.on[5] = true;
  output.SourceChanged(5, true);
  tally.on[4] = false;
  output.SourceChanged(4, false);
  ASSERT_TRUE(receiver.WaitCount(122));
  TslDisplay on = OneDisplay(receiver.datagrams[120]);
  EXPECT_EQ(on.index, 15);
  EXPECT_EQ(on.control, 0xC5);
  EXPECT_EQ(on.text, "CAM 5");
  TslDisplay off = OneDisplay(receiver.datagrams[121]);
  EXPECT_EQ(off.index, 14);
  EXPECT_EQ(off.control, 0xC0);

  output.Tick();
  ASSERT_TRUE(receiver.WaitCount(242));
  ExpectWholeState(receiver.datagrams, 122, tally, 3, 10, {{5, "CAM 5"}});
  EXPECT_EQ(receiver.datagrams.size(), 242u);
}

TEST(TslOutput, Udp31SendsEighteenByteMessages) {
  UdpReceiver receiver;
  Tally tally;
  tally.on[120] = true;
  ctsloutput output(Settings({{"TslProtocol", "3.1"}, {"TslIndexOffset", "-1"},
                              {"TslLabel001", "A LONG LABEL OF 22 CH"}},
                             receiver.port),
                    tally.Reader());
  std::string error;
  ASSERT_TRUE(output.Start(&error)) << error;
  output.SourceChanged(1, true);
  ASSERT_TRUE(receiver.WaitCount(121));
  for (int source = 1; source <= 120; ++source) {
    Tsl31Message m;
    std::string why;
    ASSERT_TRUE(ParseTsl31(receiver.datagrams[source - 1], &m, &why)) << why;
    EXPECT_EQ(m.address, source - 1);
    EXPECT_EQ(m.control, source == 120 ? 0x31 : 0x30) << source;
    std::string text = source == 1 ? "A LONG LABEL OF " : std::to_string(source);
    text.resize(16, ' ');
    EXPECT_EQ(m.text, text);
  }
  Tsl31Message change;
  std::string why;
  ASSERT_TRUE(ParseTsl31(receiver.datagrams[120], &change, &why)) << why;
  EXPECT_EQ(change.address, 0);
  EXPECT_EQ(change.control, 0x31);
}

// No receiver yet: said once, however often the attempt fails. Then one
// listens: connected, the whole state, the changes. It hangs up: said, and
// the next tick connects again with the whole state as it is now.
TEST(TslOutput, Tcp5ConnectsAndReconnectsOnItsOwnWithTheWholeStateEachTime) {
  SaidLines said;
  int port;
  {
    TcpReceiver probe;
    port = probe.Port();
  }
  Tally tally;
  tally.on[1] = true;
  ctsloutput output(Settings({{"TslProtocol", "5.0"}, {"TslTransport", "tcp"}}, port),
                    tally.Reader());
  std::string error;
  ASSERT_TRUE(output.Start(&error)) << error;
  const std::string prefix = "TSL receiver 127.0.0.1 port " + std::to_string(port);
  const std::string refused = prefix + ": not connected (error 10061), tried again every 2 s";
  ASSERT_TRUE(Wait([&] { return said.Count(refused) == 1; })) << testing::PrintToString(said.lines);
  output.Tick();
  ASSERT_TRUE(Wait([&] { return !output.IsConnecting(); }));
  EXPECT_EQ(said.lines, std::vector<std::string>{refused});

  TcpReceiver receiver(port);
  output.Tick();
  ASSERT_TRUE(receiver.WaitAccept());
  ASSERT_TRUE(receiver.WaitPackets(120));
  EXPECT_EQ(said.Count(prefix + " connected"), 1);
  ExpectWholeState(receiver.stream.packets, 0, tally, 0, 0, {});
  tally.on[2] = true;
  output.SourceChanged(2, true);
  ASSERT_TRUE(receiver.WaitPackets(121));
  EXPECT_EQ(OneDisplay(receiver.stream.packets[120]).index, 2);
  EXPECT_EQ(OneDisplay(receiver.stream.packets[120]).control, 0xC5);

  receiver.Hangup();
  const std::string closed =
      prefix + ": connection closed by the receiver, tried again every 2 s";
  ASSERT_TRUE(Wait([&] { return said.Count(closed) == 1; })) << testing::PrintToString(said.lines);
  tally.on[1] = false;
  output.SourceChanged(1, false);  // nowhere to go
  output.Tick();
  ASSERT_TRUE(receiver.WaitAccept()) << testing::PrintToString(said.lines);
  ASSERT_TRUE(receiver.WaitPackets(241));
  ExpectWholeState(receiver.stream.packets, 121, tally, 0, 0, {});
  EXPECT_TRUE(receiver.stream.faults.empty()) << testing::PrintToString(receiver.stream.faults);
}

// A receiver that stops reading: changes never wait on it, no packet is ever
// cut in half, and once it reads again the whole state brings it up to date.
TEST(TslOutput, Tcp5ReceiverThatStopsReadingNeverBlocksNorGetsHalfPackets) {
  TcpReceiver receiver(0, 4096);
  Tally tally;
  std::map<std::string, std::string> keys = {{"TslProtocol", "5.0"}, {"TslTransport", "tcp"}};
  for (int source = 1; source <= 120; ++source) {
    char key[16];
    snprintf(key, sizeof key, "TslLabel%03d", source);
    keys[key] = std::string(200, static_cast<char>('A' + source % 26));
  }
  ctsloutput output(Settings(keys, receiver.Port()), tally.Reader());
  std::string error;
  ASSERT_TRUE(output.Start(&error)) << error;
  ASSERT_TRUE(receiver.WaitAccept());
  ASSERT_TRUE(Wait([&] { return output.IsConnected(); }));

  int changes = 0;
  for (; changes < 200000 && !output.IsHeldBack(); ++changes) {
    const int source = 1 + changes % 120;
    tally.on[source] = !tally.on[source];
    output.SourceChanged(source, tally.on[source]);
  }
  ASSERT_TRUE(output.IsHeldBack()) << "the send buffer never filled";
  // More changes while held back: none of them is lost in the end.
  for (int source = 1; source <= 120; source += 7) {
    tally.on[source] = !tally.on[source];
    output.SourceChanged(source, tally.on[source]);
  }

  std::map<int, int> last;
  ASSERT_TRUE(Wait([&] {
    receiver.Read();
    for (const std::string& p : receiver.stream.packets) {
      TslDisplay d = OneDisplay(p);
      last[d.index] = d.control;
    }
    receiver.stream.packets.clear();
    if (output.IsHeldBack()) return false;
    for (int source = 1; source <= 120; ++source)
      if (last[source] != (tally.on[source] ? 0xC5 : 0xC0)) return false;
    return true;
  }, 60000)) << changes << " changes before the buffer filled";
  EXPECT_TRUE(receiver.stream.faults.empty()) << testing::PrintToString(receiver.stream.faults);
}

// Whether this runs under Wine rather than Windows (Wine's ntdll says its
// version).
bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// The send buffer the system gives a TCP socket that asks for `bytes`.
int GrantedSendBuffer(int bytes) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return bytes;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
  int granted = bytes;
  socklen_t length = sizeof granted;
  getsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&granted), &length);
  closesocket(s);
  return granted;
}

// A receiver that stops reading while the tally keeps changing, then reads
// again: what reaches it from the sender before its displays show the truth
// is at most about one whole state, and then the truth. What its own kernel
// had taken before it stopped is beyond any sender's reach: it is read and
// counted first, apart. `receiveBuffer` 0: the system's own size.
void StopAndResume(int receiveBuffer) {
  TcpReceiver receiver(0, receiveBuffer);
  Tally tally;
  ctsloutput output(Settings({{"TslProtocol", "5.0"}, {"TslTransport", "tcp"}}, receiver.Port()),
                    tally.Reader());
  std::string error;
  // One state of the labels "1" to "120": DLE STX and 12 bytes of header
  // with each label, 9 of one character, 90 of two, 21 of three.
  EXPECT_EQ(output.SendBufferBytes(), 120 * 14 + 9 * 1 + 90 * 2 + 21 * 3);
  ASSERT_TRUE(output.Start(&error)) << error;
  ASSERT_TRUE(receiver.WaitAccept());
  ASSERT_TRUE(receiver.WaitPackets(120));
  receiver.stream.packets.clear();

  // It stops reading; the tally goes on changing long after the buffers are
  // full (each pass turns every source over, in order).
  int changes = 0;
  int afterFull = 0;
  for (; changes < 4000000 && afterFull < 20000; ++changes) {
    const int source = 1 + changes % 120;
    tally.on[source] = !tally.on[source];
    output.SourceChanged(source, tally.on[source]);
    if (output.IsHeldBack()) ++afterFull;
    if (changes % 1000 == 0) port::GetPlainLoop().RunOnce(0);
  }
  ASSERT_TRUE(output.IsHeldBack()) << "the buffers never filled";
  // The truth at the end: every third source on air, a state that no moment
  // of the passes above had.
  for (int source = 1; source <= 120; ++source) {
    if (tally.on[source] == (source % 3 == 0)) continue;
    tally.on[source] = source % 3 == 0;
    output.SourceChanged(source, tally.on[source]);
  }

  std::map<int, int> shown;
  auto truthShown = [&] {
    for (int source = 1; source <= 120; ++source)
      if (shown[source] != (tally.on[source] ? 0xC5 : 0xC0)) return false;
    return true;
  };
  // What the receiver's kernel holds already.
  unsigned long held = 0;
  ASSERT_EQ(ioctlsocket(receiver.peer, FIONREAD, &held), 0);
  std::string bytes;
  while (bytes.size() < held) {
    char b[65536];
    const size_t want = std::min(sizeof b, static_cast<size_t>(held) - bytes.size());
    const int n = static_cast<int>(recv(receiver.peer, b, static_cast<int>(want), 0));
    if (n <= 0) break;
    bytes.append(b, static_cast<size_t>(n));
  }
  receiver.stream.Feed(bytes);
  const size_t heldByReceiver = receiver.stream.packets.size();
  for (const std::string& p : receiver.stream.packets) {
    TslDisplay d = OneDisplay(p);
    shown[d.index] = d.control;
  }
  receiver.stream.packets.clear();

  // Then what the sender had kept, up to the truth and on until it is idle.
  size_t fromSender = 0, beforeTruth = 0;
  bool truth = false;
  ASSERT_TRUE(Wait([&] {
    receiver.Read();
    for (const std::string& p : receiver.stream.packets) {
      TslDisplay d = OneDisplay(p);
      shown[d.index] = d.control;
      ++fromSender;
      if (!truth && truthShown()) {
        truth = true;
        beforeTruth = fromSender;
      }
    }
    receiver.stream.packets.clear();
    return !output.IsHeldBack() && truth && truthShown();
  }, 60000)) << fromSender << " messages from the sender";
  EXPECT_TRUE(receiver.stream.faults.empty()) << testing::PrintToString(receiver.stream.faults);
  // Figures for the record: the messages of the whole state count in.
  printf("receive buffer %d, send buffer asked %d bytes (one state): %d changes; held by the "
         "receiver's kernel: %zu messages (%lu bytes); from the sender until the truth: %zu "
         "messages, %zu of them before the whole state\n",
         receiveBuffer, output.SendBufferBytes(), changes, heldByReceiver, held, beforeTruth,
         beforeTruth > 120 ? beforeTruth - 120 : 0);
  // The whole state (120), and at most what the send buffer the system
  // grants for one state's request holds of the shortest messages (14 bytes
  // and a label), with a little slack. Windows grants what is asked; Linux,
  // under Wine too, doubles it and grants no less than 4608 bytes, so there
  // the old tally may come to about two states' worth.
  const size_t oldAtMost = static_cast<size_t>(GrantedSendBuffer(output.SendBufferBytes())) / 15;
  if (UnderWine()) {
    // Wine's sends pass through its own server before Linux's socket, and
    // how much they keep there depends on its scheduling: the figures
    // above are printed, the limit is held on real systems only.
    printf("under Wine: the limit of %zu messages is not held\n", 120 + oldAtMost + 60);
    return;
  }
  EXPECT_LE(beforeTruth, 120 + oldAtMost + 60) << "more old tally first than the send buffer holds";
}

TEST(TslOutput, Tcp5ReceiverThatResumesGetsAtMostAboutOneStateOfOldTallyBeforeTheTruth) {
  // The system's receive buffer, and one as small as a display's may be.
  for (int receiveBuffer : {0, 2048}) {
    SCOPED_TRACE(receiveBuffer);
    StopAndResume(receiveBuffer);
  }
}

TEST(TslOutput, AnAddressThatDoesNotResolveKeepsItOff) {
  Tally tally;
  ctslsettings s = Settings({{"TslProtocol", "5.0"}}, 9);
  s.address = "no-such-host.invalid";
  ctsloutput output(s, tally.Reader());
  std::string error;
  EXPECT_FALSE(output.Start(&error));
  EXPECT_EQ(error, "TslAddress=no-such-host.invalid is not an address, nor a name that resolves");
}

}  // namespace
