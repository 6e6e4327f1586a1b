// The mixer connection as the driver runs it, against a mixer listening on
// the loopback interface: the states it shows, the 10 s retry, and mixer
// bytes on their way through the transport, the queue and the engine.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bncs/ccsilink.h"
#include "mixer/kahunamessages.h"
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
  } steps[] = {
      {"nobody listens", [] {}, "*** TCP Connect Failed ***", false},
      {"the mixer listens: the retry connects",
       [this] {
         ASSERT_TRUE(mixer_.Listen());
         Host().Tick(10000);
         ASSERT_TRUE(Host().Pump([this] { return mixer_.Accept(); }));
       },
       "*** TCP Connected ***", true},
      {"the mixer closes", [this] { mixer_.CloseConnection(); }, "*** TCP Disconnected ***", false},
      {"the next retry connects again",
       [this] {
         Host().Tick(10000);
         ASSERT_TRUE(Host().Pump([this] { return mixer_.Accept(); }));
       },
       "*** TCP Connected ***", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t from = Host().lines.size();
    step.act();
    ASSERT_TRUE(Host().Pump([&] { return CountLines(step.line, from) == 1; }));
    EXPECT_EQ(Host().lines.size(), from + 1) << Host().lines.back();
    EXPECT_EQ(Host().connections.back(), step.connected);
  }
  // A retry while connected leaves the connection alone.
  const size_t shown = Host().connections.size();
  Host().Tick(10000);
  EXPECT_FALSE(mixer_.WaitForConnection(50)) << "a second connection was made";
  EXPECT_TRUE(mixer_.ConnectionOpen());
  EXPECT_EQ(Host().connections.size(), shown);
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
