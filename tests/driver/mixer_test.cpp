// The mixer connection as the driver runs it, against a mixer listening on
// the loopback interface: the states it shows, the 10 s retry, and mixer
// bytes on their way through the transport, the queue and the engine.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bncs/ccsilink.h"
#include "mixer/kahunamessages.h"
#include "platform/mainloop.h"
#include "tests/driver/driverfixture.h"

namespace {

TEST_F(DriverTest, ConnectionStatesFollowTheMixer) {
  mixer_.StopListening();
  Start();
  const struct Step {
    const char* name;
    std::function<void()> act;
    const char* line;  // the line the step brings
    bool connected;    // what the view shows afterwards
    size_t why;        // lines after it that say why (see below)
  } steps[] = {
      {"nobody listens", [] {}, "*** TCP Connect Failed ***", false, 1},
      {"the mixer listens: the retry connects",
       [this] {
         ASSERT_TRUE(mixer_.Listen());
         Host().Tick(10000);
         ASSERT_TRUE(Host().Pump([this] { return mixer_.Accept(); }));
       },
       "*** TCP Connected ***", true, 0},
      {"the mixer closes", [this] { mixer_.CloseConnection(); }, "*** TCP Disconnected ***", false,
       0},
      {"the next retry connects again",
       [this] {
         Host().Tick(10000);
         ASSERT_TRUE(Host().Pump([this] { return mixer_.Accept(); }));
       },
       "*** TCP Connected ***", true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t from = Host().lines.size();
    step.act();
    ASSERT_TRUE(Host().Pump([&] { return CountLines(step.line, from) == 1; }));
    EXPECT_EQ(Host().lines.size(), from + 1 + step.why) << Host().lines.back();
    EXPECT_EQ(Host().connections.back(), step.connected);
  }
  // A retry while connected leaves the connection alone.
  const size_t shown = Host().connections.size();
  Host().Tick(10000);
  EXPECT_FALSE(mixer_.WaitForConnection(50)) << "a second connection was made";
  EXPECT_TRUE(mixer_.ConnectionOpen());
  EXPECT_EQ(Host().connections.size(), shown);
}

// A failed attempt is followed by where and why, but a retry failing the
// same way every 10 s says only the engine's line again. A listener whose
// accept queue is full drops SYNs: the attempt hangs until the retry gives it
// up, which is a time-out of its own.
TEST_F(DriverTest, AFailedConnectionSaysWhereAndWhyOncePerReason) {
  mixer_.StopListening();
  Start();
  const std::string where = "Mixer 127.0.0.1 port " + std::to_string(mixer_.Port()) + ": ";
  const std::string refused =
      where + "connection refused (10061): the mixer is not accepting connections on that port";
  const std::string noAnswer = where + "timed out (10060): no answer from that address";
  const std::string failed = "*** TCP Connect Failed ***";

  SOCKET hanging = INVALID_SOCKET, filler = INVALID_SOCKET;
  auto hang = [&] {
    hanging = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(mixer_.Port()));
    ASSERT_EQ(bind(hanging, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(hanging, 0), 0);
    filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  };
  auto closeHanging = [&] {
    if (hanging != INVALID_SOCKET) closesocket(hanging);
    if (filler != INVALID_SOCKET) closesocket(filler);
    hanging = filler = INVALID_SOCKET;
  };
  auto retry = [this] { Host().Tick(10000); };

  const struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> lines;  // the connection's lines the step brings
  } steps[] = {
      {"nobody listens", [] {}, {failed, refused}},
      {"a retry is refused again", retry, {failed}},
      {"and again", retry, {failed}},
      {"an attempt that hangs", [&] { hang(); retry(); }, {}},
      {"is given up by the retry, which hangs too", retry, {failed, noAnswer}},
      {"and is given up again", retry, {failed}},
      // The hanging attempt's next SYN meets a closed port.
      {"refused once more", closeHanging, {failed, refused}},
      {"the mixer listens: the retry connects",
       [this] {
         ASSERT_TRUE(mixer_.Listen());
         Host().Tick(10000);
         ASSERT_TRUE(Host().Pump([this] { return mixer_.Accept(); }));
       },
       {"*** TCP Connected ***"}},
      {"the mixer goes",
       [this] {
         mixer_.CloseConnection();
         mixer_.StopListening();
       },
       {"*** TCP Disconnected ***"}},
      {"refused, said again after the connection", retry, {failed, refused}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t from = Host().lines.size();
    step.act();
    if (HasFailure()) break;
    auto shown = [&] {
      std::vector<std::string> out;
      for (size_t i = from; i < Host().lines.size(); ++i)
        if (Host().lines[i].find("TCP") != std::string::npos ||
            Host().lines[i].compare(0, 6, "Mixer ") == 0)
          out.push_back(Host().lines[i]);
      return out;
    };
    // An attempt that hangs brings nothing: the next step shows that.
    if (!step.lines.empty()) {
      EXPECT_TRUE(Host().Pump([&] { return shown().size() >= step.lines.size(); }, 20000));
    }
    EXPECT_EQ(shown(), step.lines);
  }
  closeHanging();
}

// The retry timer's tick may come after the mixer accepted the connection but
// before the driver has handled the news (a start-up slower than the timer's
// period): the accepted connection stays, with what the mixer sent on it.
TEST_F(DriverTest, ARetryKeepsAConnectionTheMixerHasAccepted) {
  Start();
  // Waited for without turning the driver's loop: the driver has heard
  // nothing of the connection yet.
  ASSERT_TRUE(mixer_.WaitForConnection(10000));
  ASSERT_TRUE(mixer_.Accept());
  ASSERT_EQ(mixer_.SendSome(Stb(1, 0, 4, true)), static_cast<size_t>(kahuna::STB_LENGTH));
  ASSERT_TRUE(Host().HasLine("Ready"));
  ASSERT_FALSE(Host().HasLine("*** TCP Connected ***"));
  Host().Tick(10000);

  EXPECT_TRUE(mixer_.ConnectionOpen()) << "the accepted connection was closed";
  EXPECT_FALSE(mixer_.Waiting()) << "a second connection was made";
  ASSERT_TRUE(Host().Pump([&] { return driver_->Counters().mixerRx == 1; }));
  EXPECT_EQ(CountLines("*** TCP Connected ***"), 1);
  EXPECT_EQ(Host().LinesWith("*** TCP Dis").size() + Host().LinesWith("Failed").size(), 0u);
  EXPECT_EQ(Slot(5), "1");
}

// A mixer that resets its connection while the driver has stopped reading
// it (its queue full, the flood waiting in the socket) is reported gone with
// its reason once the driver reads again, whichever way the queue drains:
// the tally must never stay frozen behind a window that says connected. What
// was read before the reset is handled first; the next retry connects.
TEST_F(DriverTest, AResetWhileTheMixerIsHeldBackIsReportedAndTheRetryConnects) {
  const std::string message = Stb(1, 0, 4, true);
  std::string block;
  while (block.size() < 65536) block += message;
  for (const char* drain : {"immediate", "timer"}) {
    SCOPED_TRACE(drain);
    mixer_.CloseConnection();
    Start({{"QueueDrain", drain}});
    const bool timer = std::string(drain) == "timer";
    // With the timer drain, what the transport reports waits for the tick.
    auto connects = [&](size_t from) {
      return Host().Pump([&] { return mixer_.Accept(); }) && Host().Pump([&] {
        if (timer) Host().Tick(100);
        return CountLines("*** TCP Connected ***", from) == 1;
      });
    };
    ASSERT_TRUE(connects(0));

    // Only the sockets are served, never a drain: the queue fills, the
    // driver stops reading, and the mixer's sends stall.
    size_t sent = 0;
    int stalled = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stalled < 20 || Host().LinesWith("held back").empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << sent << " bytes sent";
      port::GetPlainLoop().RunOnce(5);
      const size_t n = mixer_.SendSome(block.substr(sent % message.size()));
      sent += n;
      stalled = n == 0 ? stalled + 1 : 0;
    }
    const size_t from = Host().lines.size();
    mixer_.ResetConnection();

    const std::string reason = "Mixer 127.0.0.1 port " + std::to_string(mixer_.Port()) +
                               ": connection reset (10054)";
    ASSERT_TRUE(Host().Pump([&] {
      if (timer) Host().Tick(100);
      return CountLines("*** TCP Disconnected ***", from) == 1 &&
             !Host().LinesWith(reason, from).empty();
    }, 20000)) << "the tally froze: no disconnect after the reset";
    EXPECT_FALSE(Host().connections.back());
    // The queue held at least its high mark of reads when reading stopped,
    // all handled, in order, before the line.
    EXPECT_GE(driver_->Counters().mixerRx, 16 * 4096 / static_cast<int>(message.size()));
    EXPECT_TRUE(Host().LinesWith("bytes lost").empty());
    const std::vector<std::string>& lines = Host().lines;
    const auto gone = std::find(lines.begin() + from, lines.end(), "*** TCP Disconnected ***");
    ASSERT_TRUE(gone != lines.end() && gone + 1 != lines.end());
    EXPECT_EQ(*(gone + 1), reason);

    Host().Tick(10000);
    ASSERT_TRUE(connects(from));
    EXPECT_TRUE(Host().connections.back());
  }
}

// The transport hands over what each read brings, cut anywhere: the
// messages come out whole, each counted, the last one's source on air.
TEST_F(DriverTest, TallyMessagesArriveWholeWhateverTheReads) {
  Start();
  ASSERT_TRUE(ConnectMixer());
  csi_->Clear();
  std::string bytes;
  for (int i = 0; i < 683; ++i) bytes += Stb(1, 0, i % 120, i % 2 == 0);
  ASSERT_TRUE(MixerSends(bytes));
  ASSERT_TRUE(Host().Pump([&] { return driver_->Counters().mixerRx == 683; }))
      << driver_->Counters().mixerRx;
  // The first message published every source slot (source 0 on), each
  // later one only what it changed: the even sources going on, once.
  std::vector<std::string> expected;
  for (int slot = 1; slot <= 120; ++slot)
    expected.push_back(Revertive(device_, slot, slot == 1 ? "1" : "0"));
  for (int source = 2; source < 120; source += 2)
    expected.push_back(Revertive(device_, source + 1, "1"));
  const std::vector<std::string> published = csi_->RevertiveTexts();
  EXPECT_EQ(published, expected);
  EXPECT_EQ(driver_->Counters().bncsTx, static_cast<int>(published.size()));
}

// Bytes that are no mixer messages cost nothing but their dump: the driver
// goes on answering.
TEST_F(DriverTest, RandomMixerBytesAreHarmless) {
  Start();
  Command(ForDevice("IW", "'still here' 4000 3"));
  ASSERT_TRUE(ConnectMixer());
  std::mt19937 random(777);
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(random() & 0xFF);
  ASSERT_TRUE(MixerSends(bytes));
  // The close is reported after every byte sent before it.
  mixer_.CloseConnection();
  ASSERT_TRUE(Host().Pump([&] { return Host().HasLine("*** TCP Disconnected ***"); }));
  EXPECT_EQ(Slot(4000), "still here");
}

}  // namespace
