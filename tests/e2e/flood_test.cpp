// A flood of mixer bytes: the test plays the mixer and writes megabytes of
// valid tally messages in one send, far more than the driver's event queue
// holds. The driver must stop reading rather than drop bytes: afterwards a
// poll shows exactly the state the last messages set, every published change
// is one the stream implies (in its order), and the message list (here its
// log, which needs diagnostics on) says when the driver fell behind and when
// it caught up.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/kahunamessages.h"
#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
#ifdef ZV_E2E_WINE
// Wine's driver handles a message about fifty times more slowly: a flood
// still larger than the event queue (1023 entries of 4096 bytes) keeps the
// run within minutes.
const size_t FLOOD_BYTES = (9u << 20) / 2;
const int FLOOD_MS = 600000;
#else
const size_t FLOOD_BYTES = 10u << 20;
const int FLOOD_MS = 240000;
#endif

// The stream and what it implies: the published value of every source slot
// after each message, as the driver derives it with M/E bank processing off
// (the programme bank alone decides), starting from a fresh slot file.
struct Flood {
  std::string bytes;
  std::vector<std::string> changes;  // "IR 001 sss 'v'" in order
  std::map<int, std::string> final;  // slot -> value the last messages set
};

std::string Change(int slot, bool on) {
  char text[32];
  snprintf(text, sizeof text, "IR 001 %03d '%d'", slot, on ? 1 : 0);
  return text;
}

Flood MakeFlood(size_t size) {
  Flood f;
  std::mt19937 random(15);
  bool programme[121] = {};
  std::string published[121];
  auto derive = [&] {
    for (int s = 1; s <= 120; ++s) {
      std::string v = programme[s] ? "1" : "0";
      if (published[s] != v) f.changes.push_back(Change(s, programme[s]));
      published[s] = v;
    }
  };
  unsigned char m[kahuna::MAX_LENGTH];
  auto stb = [&](int source, bool on) {
    f.bytes.append(reinterpret_cast<char*>(m), kahuna::BuildStb(m, 1, 0, source, on));
    programme[source + 1] = on;
    derive();
  };
  // Messages a mixer repeats (its present state, M/E banks the driver does
  // not route here), with a real change now and then. The lengths differ, so
  // bytes of two messages joined would make a third the stream never sent.
  while (f.bytes.size() < size) {
    int source = static_cast<int>(random() % 120);
    if (random() % 1500 == 0) {
      stb(source, random() % 2 == 1);
    } else if (random() % 2 == 0) {
      stb(source, programme[source + 1]);
    } else {
      f.bytes.append(reinterpret_cast<char*>(m),
                     kahuna::BuildBtb(m, random() % 6, 0, random() % 8, 1, 0, source,
                                      random() % 2 == 1));
      derive();
    }
  }
  // The last word: every third source on air.
  for (int source = 0; source < 120; ++source) stb(source, source % 3 == 0);
  for (int s = 1; s <= 120; ++s) f.final[s] = programme[s] ? "1" : "0";
  return f;
}

// Whether `got` appears in `all` in the same order (not necessarily together).
bool IsSubsequence(const std::vector<std::string>& got, const std::vector<std::string>& all,
                   std::string* first) {
  size_t at = 0;
  for (const std::string& g : got) {
    while (at < all.size() && all[at] != g) ++at;
    if (at == all.size()) {
      *first = g;
      return false;
    }
    ++at;
  }
  return true;
}

// A listening socket on 127.0.0.1 where the driver finds its mixer.
class FakeMixer {
 public:
  FakeMixer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~FakeMixer() {
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  int Port() const { return port_; }
  bool Accept(int timeoutMs) {
    pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  // One send of everything (the kernel takes it as the driver reads).
  bool SendAll(const std::string& bytes) {
    return send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Sends what the socket takes within a short wait; the bytes taken.
  size_t SendSome(const char* bytes, size_t count) {
    pollfd p = {client_, POLLOUT, 0};
    if (poll(&p, 1, 50) != 1) return 0;
    const ssize_t n = send(client_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  // Resets the accepted connection (RST, not FIN).
  void Reset() {
    linger abort = {1, 0};
    setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(client_);
    client_ = -1;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

class FloodE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

TEST_F(FloodE2e, OneHugeSendEndsInTheStateItsLastMessagesSetWithNothingInvented) {
  const Flood flood = MakeFlood(FLOOD_BYTES);
  DriverRig rig("flood");
  FakeMixer mixer;
  ASSERT_GT(mixer.Port(), 0);
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                         {"IP_Port", std::to_string(mixer.Port())},
                         {"DebugMode", "1"},
                         {"LoggingMode", "1"}});
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1)) << "the driver's window did not show";
  ASSERT_TRUE(mixer.Accept(WAIT_MS)) << "the driver did not connect";

  std::atomic<bool> sent{false}, sendOk{false};
  std::thread sender([&] {
    sendOk = mixer.SendAll(flood.bytes);
    sent = true;
  });
  // A poll while the flood is still being read is answered.
  ASSERT_GE(rig.Standin().WaitLine("param=0 ", WAIT_MS), 0) << "nothing was published";
  int from = rig.Command("IP 1 1 120 5", FLOOD_MS);
  size_t answered = LastValues(rig.Answers(from), "2187 param=5 ").size();
  bool during = !sent;
  sender.join();
  ASSERT_TRUE(sendOk) << "the driver stopped taking the stream";
  EXPECT_EQ(answered, 120u) << "a poll during the flood was not answered";
  if (!during) std::printf("note: the flood was read before the poll was answered\n");

  // Every change the stream implies is published once, nothing lost; a
  // driver that lost some stops short and the checks below say where.
  EXPECT_TRUE(rig.Standin().WaitCount("2187 param=0 IR 001 ", flood.changes.size(), FLOOD_MS))
      << "fewer changes were published than the stream implies";
  from = rig.Command("IP 1 1 120 5");
  EXPECT_EQ(Mismatches(flood.final, LastValues(rig.Answers(from), "2187 param=5 ")), "")
      << "in the answer to a poll after the flood";

  std::vector<std::string> published;
  for (const std::string& line : rig.StandinLines("2187 param=0 IR 001 "))
    published.push_back(line.substr(line.find("IR 001 ")));
  std::string stray;
  EXPECT_TRUE(IsSubsequence(published, flood.changes, &stray))
      << "published " << stray << ", which the stream does not imply at that point";
  EXPECT_EQ(Mismatches(flood.final, LastValues(rig.StandinLines("2187 param=0 "), "2187 param=0 ")),
            "");

  // Said once each way per time the driver fell behind, ending caught up.
  std::string log;
  WaitFor([&] {
    log = rig.LogText(1);
    return CountOf(log, "Caught up") >= CountOf(log, "faster than it can be handled");
  }, WAIT_MS);
  size_t behind = CountOf(log, "faster than it can be handled");
  EXPECT_GE(behind, 1u) << "the driver never said it fell behind";
  EXPECT_EQ(CountOf(log, "Caught up with the mixer data"), behind);
  EXPECT_EQ(CountOf(log, "lost"), 0u);
  EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
}

// The mixer resets its connection in the middle of a flood, while the driver
// holds it back with megabytes still in the sockets: the driver must say the
// connection is gone, and why, and connect again at its next retry, however
// its queue drains. A tally frozen behind "connected" is as bad as a wrong one.
TEST_F(FloodE2e, AResetDuringTheFloodIsReportedAndTheRetryConnects) {
  const Flood flood = MakeFlood(4u << 20);
  for (const char* drain : {"immediate", "timer"}) {
    SCOPED_TRACE(drain);
    DriverRig rig(std::string("reset-") + drain);
    FakeMixer mixer;
    ASSERT_GT(mixer.Port(), 0);
    rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"},
                           {"IP_Port", std::to_string(mixer.Port())},
                           {"QueueDrain", drain},
                           {"DebugMode", "1"},
                           {"LoggingMode", "1"}});
    ASSERT_TRUE(rig.StartStandin());
    ASSERT_TRUE(rig.StartReadyDriver(1)) << "the driver's window did not show";
    ASSERT_TRUE(mixer.Accept(WAIT_MS)) << "the driver did not connect";

    // Sent until the driver has fallen behind and the sockets are full.
    size_t sent = 0;
    int stalled = 0;
    ASSERT_TRUE(WaitFor([&] {
      const size_t n = mixer.SendSome(flood.bytes.data() + sent, flood.bytes.size() - sent);
      sent += n;
      stalled = n == 0 ? stalled + 1 : 0;
      return sent == flood.bytes.size() ||
             (stalled >= 4 && CountOf(rig.LogText(1), "faster than it can be handled") > 0);
    }, FLOOD_MS)) << sent << " bytes sent";
    ASSERT_LT(sent, flood.bytes.size()) << "the driver read the whole flood at once";
    mixer.Reset();

    const std::string reason = "Mixer 127.0.0.1 port " + std::to_string(mixer.Port()) +
                               ": connection reset (10054)";
    std::string log;
    EXPECT_TRUE(WaitFor([&] {
      log = rig.LogText(1);
      return CountOf(log, "*** TCP Disconnected ***") == 1 && CountOf(log, reason) == 1;
    }, FLOOD_MS)) << "no disconnect after the reset: the tally froze";
    EXPECT_EQ(CountOf(log, "lost"), 0u);
    // The retry comes within its 10 s period.
    ASSERT_TRUE(mixer.Accept(WAIT_MS)) << "the driver did not connect again";
    EXPECT_TRUE(WaitFor([&] { return CountOf(rig.LogText(1), "*** TCP Connected ***") == 2; },
                        WAIT_MS));
    EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
  }
}

}  // namespace
