// The tally at a glance: the sources on air and how late the tally is, as
// the driver measures it and shows it, and the same figures in the log once
// a minute while logging.
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ctallylatency.h"
#include "tests/driver/driverfixture.h"

namespace {

const int64_t SECOND = 1000 * 1000;

TEST(TallyLatency, LastAndNearestRankP99OfTheLastMinute) {
  const struct Case {
    const char* name;
    int samples;      // latencies 1..samples, one per millisecond of clock
    int64_t p99;      // expected, at the time of the last sample
  } cases[] = {
      {"one", 1, 1}, {"a hundred", 100, 99}, {"a hundred and one", 101, 100}, {"a thousand", 1000, 990},
  };
  for (const Case& c : cases) {
    ctallylatency latency;
    int64_t p99 = -1, last = -1;
    int32_t count = 0;
    EXPECT_FALSE(latency.Last(&last)) << c.name;
    EXPECT_FALSE(latency.P99(SECOND, &p99, &count)) << c.name;
    // Added in falling order, so that the rank is not the order of arrival.
    for (int i = c.samples; i >= 1; --i) latency.Add(SECOND + (c.samples - i) * 1000, i);
    ASSERT_TRUE(latency.P99(SECOND + c.samples * 1000, &p99, &count)) << c.name;
    EXPECT_EQ(p99, c.p99) << c.name;
    EXPECT_EQ(count, c.samples) << c.name;
    ASSERT_TRUE(latency.Last(&last));
    EXPECT_EQ(last, 1) << c.name;
  }
}

TEST(TallyLatency, OlderSamplesLeaveTheMinuteAndAFloodKeepsTheLatest) {
  ctallylatency latency;
  latency.Add(0, 900);  // a slow change long ago
  latency.Add(30 * SECOND, 5);
  latency.Add(40 * SECOND, -3);  // a clock that ran back counts as no delay
  int64_t p99 = 0, last = 0;
  int32_t count = 0;
  ASSERT_TRUE(latency.P99(59 * SECOND, &p99, &count));
  EXPECT_EQ(p99, 900);
  ASSERT_TRUE(latency.P99(60 * SECOND, &p99, &count));
  EXPECT_EQ(p99, 5);
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(latency.Last(&last));
  EXPECT_EQ(last, 0);
  EXPECT_FALSE(latency.P99(100 * SECOND, &p99, &count));
  EXPECT_EQ(count, 0);
  // The minute stays the clock's; the kept last sample outlives it.
  EXPECT_TRUE(latency.Last(&last));

  // More changes in a minute than the ring holds: the oldest go first.
  for (int i = 0; i < ctallylatency::MAX_SAMPLES; ++i) latency.Add(200 * SECOND, 1000);
  for (int i = 0; i < ctallylatency::MAX_SAMPLES / 100; ++i) latency.Add(200 * SECOND, 1);
  ASSERT_TRUE(latency.P99(200 * SECOND, &p99, &count));
  EXPECT_EQ(count, ctallylatency::MAX_SAMPLES);
  EXPECT_EQ(p99, 1000);
}

// The driver shows what is on air and a measured latency a quarter second
// at most after a change, tells the view only when the text changes, and
// cuts a long list to what the field holds.
TEST_F(DriverTest, TheTallyAtAGlanceShowsTheSourcesOnAirAndTheirLatency) {
  Start();
  ASSERT_TRUE(ConnectMixer());
  Host().Tick(cdriver::TALLY_TICK_MS);
  ASSERT_FALSE(Host().tallies.empty());
  EXPECT_EQ(Host().tallies.back(), "On air: none | Latency -");

  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true) + Stb(1, 0, 40, true)));
  ASSERT_TRUE(Host().Pump([this] { return Slot(41) == "1"; }));
  Host().Tick(cdriver::TALLY_TICK_MS);
  const std::regex shown(R"(On air: 5, 41 \| Latency [0-9]+\.[0-9] ms, p99 [0-9]+\.[0-9] ms)");
  EXPECT_TRUE(std::regex_match(Host().tallies.back(), shown)) << Host().tallies.back();
  const size_t told = Host().tallies.size();
  Host().Tick(cdriver::TALLY_TICK_MS);  // nothing changed
  EXPECT_EQ(Host().tallies.size(), told);

  std::string all;
  for (int source = 0; source < 20; ++source) all += Stb(1, 0, source, true);
  ASSERT_TRUE(MixerSends(all));
  ASSERT_TRUE(Host().Pump([this] { return Slot(20) == "1"; }));
  Host().Tick(cdriver::TALLY_TICK_MS);
  EXPECT_EQ(Host().tallies.back().substr(0, Host().tallies.back().find(" | ")),
            "On air: 1, 2, 3, 4, 5, 6, 7, 8 +13 more");
}

TEST_F(DriverTest, TheLogGetsTheTallyFiguresOnceAMinuteWhileLogging) {
  const int device = 975;
  StartOn(device, {{"IP_Address", "127.0.0.1"},
                   {"IP_Port", std::to_string(mixer_.Port())},
                   {"DebugMode", "1"},
                   {"LoggingMode", "1"}});
  ASSERT_TRUE(ConnectMixer());
  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true)));
  ASSERT_TRUE(Host().Pump([this] { return Slot(5) == "1"; }));
  char folder[64];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\zelvanor\\zelvanor_%03d", device);
  const std::regex figures(
      R"(Tally: on air 5; latency last [0-9]+\.[0-9] ms, p99 [0-9]+\.[0-9] ms over 120 changes in the last minute)");
  for (int i = 1; i < cdriver::TALLY_LOG_TICKS; ++i) Host().Tick(cdriver::TALLY_TICK_MS);
  EXPECT_EQ(ReadFolder(folder).find("Tally: "), std::string::npos) << "before the minute";
  Host().Tick(cdriver::TALLY_TICK_MS);
  std::smatch found;
  const std::string log = ReadFolder(folder);
  EXPECT_TRUE(std::regex_search(log, found, figures)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  // Not a line of the message list: the list shows the tally in its field.
  EXPECT_TRUE(Host().LinesWith("Tally: ").empty());

  // Logging off: no figures, and no log to put them in.
  driver_->SetLoggingMode(0);
  const std::string before = ReadFolder(folder);
  for (int i = 0; i < cdriver::TALLY_LOG_TICKS; ++i) Host().Tick(cdriver::TALLY_TICK_MS);
  EXPECT_EQ(ReadFolder(folder), before);
}

}  // namespace
