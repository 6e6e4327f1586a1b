// Faults around the running driver, made with real processes: a mixer that
// keeps going down and up, a mixer address that swallows connection attempts
// (a network namespace of the test's own), and a CSI client restarted under
// the driver. Each time the driver must stay up, say what happened in its
// log, and end with the slot values the mixer and the control system gave.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/driverrig.h"

namespace {

const int WAIT_MS = 30000;
// The driver tries the mixer again every 10 s; a slow machine gets slack.
const int RECONNECT_MS = 40000;

class FaultsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

// The mixer simulator's last word on its clients ("client connected ...",
// "client gone ..." or "down").
std::string LastClientLine(DriverRig& rig) {
  std::string last;
  for (const auto& line : rig.Mixer().Lines())
    if (line.rfind("client ", 0) == 0 || line == "down") last = line;
  return last;
}

std::map<std::string, std::string> MixerSettings(const std::string& address, int port) {
  return {{"IP_Address", address},
          {"IP_Port", std::to_string(port)},
          {"DebugMode", "1"},
          {"LoggingMode", "1"}};
}

// A minute of a mixer that goes down and up every 300 ms, cutting a message
// in half each time it goes down while the driver is connected, with tally
// changes all along. Once it stays up, the slots the driver published and
// what a poll answers are the mixer's state: no message was lost to a
// half-message left over from a dead connection, none was made up from one.
TEST_F(FaultsE2e, FlappingMixerThenSteadyLeavesTheMixersTally) {
  DriverRig rig("flap");
  // A new client first gets the mixer's state, as after a real mixer's
  // restart, so that changes made while the driver was away reach it.
  ASSERT_TRUE(rig.StartMixer(0, {"--replay", "--flap-cut"}));
  rig.WriteDeviceIni(1, MixerSettings("127.0.0.1", rig.MixerPort()));
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);

  // Sources 0 to 39 only: slot 120 is what the cut message would turn on,
  // slot 51 marks the end.
  std::map<int, std::string> expected;
  for (int slot = 1; slot <= 120; ++slot) expected[slot] = "0";
  std::mt19937 random(11);
  rig.MixerScript("flap 300");
  // The simulator keeps the pace: 400 changes 150 ms apart.
  for (int i = 0; i < 400; ++i) {
    int source = static_cast<int>(random() % 40);
    bool on = random() % 2 == 1;
    rig.MixerScript("stb class=1 source=" + std::to_string(source) + (on ? " on" : " off"));
    rig.MixerScript("sleep 150");
    expected[source + 1] = on ? "1" : "0";
  }
  rig.MixerScript("flap 0");
  rig.MixerScript("stb class=1 source=50 on");
  expected[51] = "1";
  ASSERT_GE(rig.Standin().WaitLine("IR 001 051 '1'", 60000 + 2 * RECONNECT_MS), 0)
      << "the driver never saw the mixer's last change";

  EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
  EXPECT_NE(LastClientLine(rig).find("(1 connected)"), std::string::npos) << LastClientLine(rig);
  EXPECT_EQ(Mismatches(expected, LastValues(rig.Standin().Lines(), "2187 param=0 ")), "")
      << "in the published changes";
  int from = rig.Command("IP 1 1 120 5");
  EXPECT_EQ(Mismatches(expected, LastValues(rig.Answers(from), "2187 param=5 ")), "")
      << "in the answer to a poll";

  std::string log = rig.LogText(1);
  size_t connected = CountOf(log, "*** TCP Connected ***");
  size_t lost = CountOf(log, "*** TCP Disconnected ***");
  EXPECT_GE(lost, 1u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_EQ(connected, lost + 1) << "connected and lost do not pair up";
}

// The mixer's address swallows connection attempts (frames routed into a
// veth pair whose far end drops them): attempts neither fail nor succeed.
// Each new attempt gives up the one before, so they do not pile up; once
// the address answers, exactly one connection feeds the parser.
TEST_F(FaultsE2e, SwallowedConnectsThenOneConnectionFeedsTheParser) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  if (unshare(CLONE_NEWNET) != 0)
    GTEST_SKIP() << "cannot make a network namespace: " << strerror(errno);
  // 10.99.0.2 lies behind zvm0, whose frames reach zvm1, which has no address
  // and is not the neighbour's hardware address: they are dropped there. The
  // permanent neighbour entry saves the address resolution that would
  // otherwise fail fast.
  int status = -1;
  std::string out = RunCommand(
      "(ip link set lo up && ip link add zvm0 type veth peer name zvm1 && "
      "ip addr add 10.99.0.1/24 dev zvm0 && ip link set zvm0 up && ip link set zvm1 up && "
      "ip neigh replace 10.99.0.2 lladdr 02:00:00:00:00:02 dev zvm0 nud permanent) 2>&1",
      &status);
  if (status != 0) GTEST_SKIP() << "cannot route into a veth pair here: " << out;

  DriverRig rig("swallow");
  int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  rig.WriteDeviceIni(1, MixerSettings("10.99.0.2", port));
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_TRUE(rig.StartReadyDriver(1));

  // Three attempts have been given up (the first at start-up, then one per
  // tick), and at no time does more than one wait. A listing of the sockets
  // is not taken in one instant: one that ran while the driver replaced its
  // attempt can show the closed socket beside the new one. An attempt left
  // waiting stays for minutes, so it shows beside the newer one in the next
  // listing too: two listings in a row naming the same sockets are the proof.
  std::string synSent = "ss -Htn state syn-sent dst 10.99.0.2";
  std::string before;
  std::string pileUp;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::string now = RunCommand(synSent);
        if (CountOf(now, "\n") > 1 && now == before && pileUp.empty()) pileUp = now;
        before = now;
        return CountOf(rig.LogText(1), "*** TCP Connect Failed ***") >= 3;
      },
      3 * RECONNECT_MS))
      << rig.LogText(1);
  EXPECT_EQ(pileUp, "") << "attempts waiting at once";
  EXPECT_EQ(CountOf(rig.LogText(1), "*** TCP Connected ***"), 0u);

  // The mixer answers: it listens, and the address moves onto this machine.
  ASSERT_TRUE(rig.StartMixer(port, {}, false));
  RunCommand("ip addr add 10.99.0.2/32 dev lo");
  ASSERT_GE(rig.Mixer().WaitLine("client connected", RECONNECT_MS), 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::string log = rig.LogText(1);
        return CountOf(log, "*** TCP Connected ***") == CountOf(log, "*** TCP Disconnected ***") + 1;
      },
      WAIT_MS));

  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  rig.MixerScript("stb class=1 source=4 off");
  ASSERT_GE(rig.Standin().WaitLine("IR 001 005 '0'", WAIT_MS, from), 0);
  rig.Command("IP 1 1 1 1");  // everything before it has been printed

  // Each message parsed once, each change published once.
  EXPECT_EQ(rig.StandinLines("2187 param=0 ", from).size(), 121u);
  std::string log = rig.LogText(1);
  EXPECT_EQ(CountOf(log, "0000: f1 00 00 00 01 00 00 04 80 "), 1u) << log;
  EXPECT_EQ(CountOf(log, "0000: f1 00 00 00 01 00 00 04 00 "), 1u) << log;
  EXPECT_EQ(rig.Mixer().CountLines("(2 connected)"), 0);
  EXPECT_NE(LastClientLine(rig).find("(1 connected)"), std::string::npos) << LastClientLine(rig);
  EXPECT_EQ(CountOf(RunCommand(synSent), "\n"), 0u);
  EXPECT_LT(rig.Driver(0).WaitExit(0), 0) << "the driver ended";
}

// The CSI client is killed while the driver waits in a send to it, and a new
// one is started. The driver carries on, says the client went, finds the new
// one and registers its device with it as at start-up; from then on it
// answers polls and publishes changes to it, keeps the mode the control
// system last asked for, and closes when the new client orders it.
TEST_F(FaultsE2e, CsiClientRestartedUnderTheDriver) {
  DriverRig rig("csirestart");
  ASSERT_TRUE(rig.StartMixer());
  rig.WriteDeviceIni(1, MixerSettings("127.0.0.1", rig.MixerPort()));
  // The first client never answers a query's revertives.
  ASSERT_TRUE(rig.StartStandin({"--hang-on", "2188"}));
  ASSERT_TRUE(rig.StartReadyDriver(1));
  ASSERT_GE(rig.Mixer().WaitLine("client connected", WAIT_MS), 0);
  int from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=4 on");
  ASSERT_TRUE(rig.Standin().WaitCount(" IR 001 ", 120, WAIT_MS, from));
  rig.Command("IW 1 'kept' 300 3");
  rig.Command("rxonly 1");
  ASSERT_TRUE(WaitFor([&] { return rig.LogText(1).find("Going RxOnly") != std::string::npos; },
                      WAIT_MS));

  // The driver answers a query and waits for the client, which hangs; the
  // mixer changes meanwhile.
  from = rig.Standin().LineCount();
  rig.Standin().Send("IQ 1 1 3 5");
  ASSERT_GE(rig.Standin().WaitLine("2188 ", WAIT_MS, from), 0);
  rig.MixerScript("stb class=1 source=4 off");
  rig.MixerScript("stb class=1 source=6 on");
  rig.Standin().Kill();

  ASSERT_TRUE(WaitFor(
      [&] { return rig.LogText(1).find("*** CSI Client Gone ***") != std::string::npos; },
      RECONNECT_MS))
      << rig.LogText(1);
  ASSERT_TRUE(rig.StartStandin());
  ASSERT_GE(rig.Standin().WaitLine("2184 ", RECONNECT_MS), 0) << "the driver did not register";
  std::vector<std::string> status = rig.StandinLines("2034 ");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_NE(status[0].find("number=4"), std::string::npos) << status[0];
  EXPECT_NE(rig.StandinLines("2184 ")[0].find("device=1 bit15"), std::string::npos);
  ASSERT_TRUE(WaitFor(
      [&] { return rig.LogText(1).find("*** CSI Client Connected ***") != std::string::npos; },
      WAIT_MS))
      << rig.LogText(1);

  // Polls tell the state, with what changed while no client listened.
  from = rig.Command("IP 1 4 7 2");
  EXPECT_EQ(rig.Answers(from),
            (std::vector<std::string>{"2187 param=2 IR 001 004 '0'", "2187 param=2 IR 001 005 '0'",
                                      "2187 param=2 IR 001 006 '0'",
                                      "2187 param=2 bit15 IR 001 007 '1'"}));
  from = rig.Command("IP 1 300 300 2");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=2 bit15 IR 001 300 'kept'"}));
  from = rig.Standin().LineCount();
  rig.MixerScript("stb class=1 source=8 on");
  ASSERT_GE(rig.Standin().WaitLine("2187 param=0 IR 001 009 '1'", WAIT_MS, from), 0);

  // Still RxOnly, as the control system last asked: info writes wait for
  // TxRx.
  from = rig.Command("IW 1 'new' 301 3");
  EXPECT_TRUE(rig.Answers(from).empty());
  rig.Command("txrx 1");
  from = rig.Command("IW 1 'new' 301 3");
  EXPECT_EQ(rig.Answers(from), (std::vector<std::string>{"2187 param=0 IR 001 301 'new'"}));

  // The new client orders the close, and hears the driver go.
  from = rig.Command("close");
  EXPECT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  std::vector<std::string> closing = rig.StandinLines("2034 ", from);
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_NE(closing[0].find("lparam=2"), std::string::npos) << closing[0];
  EXPECT_EQ(rig.StandinLines("2186 ", from).size(), 1u);
}

}  // namespace
