// The TSL output as the driver runs it: off, it leaves no trace (no line, no
// key, no timer, no packet); a bad value is said and keeps it off; on, each
// published change reaches the receiver in the drain that publishes it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/winsock.h"
#include "tests/driver/driverfixture.h"
#include "tsl/ctsloutput.h"

namespace {

// A UDP receiver on the loopback interface, read without waiting: what the
// driver sent is in its buffer by the time the driver's call returns.
struct Receiver {
  SOCKET s;
  int port = 0;
  Receiver() {
    s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    unsigned long on = 1;
    ioctlsocket(s, FIONBIO, &on);
  }
  ~Receiver() { closesocket(s); }
  std::vector<std::string> Take() {
    std::vector<std::string> all;
    char b[4096];
    int n;
    while ((n = static_cast<int>(recv(s, b, sizeof b, 0))) > 0) all.push_back(std::string(b, n));
    return all;
  }
};

std::vector<std::string> WithoutDevicePaths(const std::vector<std::string>& lines) {
  return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// Off, whatever else the section holds: the lines of a device without any of
// the keys, nothing written, no refresh timer, nothing sent.
TEST_F(DriverTest, TslOffLeavesNoTrace) {
  const std::vector<std::string> plain = {
      "Diagnostic mode is OFF", "Logging mode is OFF", "Capture mode is OFF",
      "ME Bank processing mode is OFF", "Address 127.0.0.1", "Going TxRx", "Ready"};
  Receiver receiver;
  const Settings keys = {{"TslProtocol", "off"},     {"TslTransport", "pigeon"},
                         {"TslAddress", "127.0.0.1"}, {"TslPort", std::to_string(receiver.port)},
                         {"TslIndexOffset", "x"}};
  Start(keys);
  EXPECT_EQ(WithoutDevicePaths(Host().lines), plain);
  for (const auto& key : keys) EXPECT_EQ(DeviceKey(key.first.c_str()), key.second);
  EXPECT_EQ(DeviceKey("TslScreen"), "");
  EXPECT_EQ(DeviceKey("TslLabel001"), "");
  ASSERT_TRUE(ConnectMixer());
  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true)));
  ASSERT_TRUE(Host().Pump([&] { return Slot(5) == "1"; }));
  EXPECT_EQ(Host().Tick(ctsloutput::REFRESH_MS), 0);
  EXPECT_TRUE(receiver.Take().empty());
}

TEST_F(DriverTest, ABadTslValueIsSaidAndKeepsTheOutputOff) {
  Receiver receiver;
  const std::string port = std::to_string(receiver.port);
  struct Case {
    Settings keys;
    std::string line;
  } cases[] = {
      {{{"TslProtocol", "5.1"}, {"TslAddress", "127.0.0.1"}, {"TslPort", port}},
       "TslProtocol=5.1 is not off, 3.1 or 5.0: TSL output off"},
      {{{"TslProtocol", "5.0"}, {"TslAddress", "127.0.0.1"}, {"TslPort", "udp"}},
       "TslPort=udp is not a port number (1 to 65535): TSL output off"},
      {{{"TslProtocol", "5.0"}, {"TslAddress", "no-such-host.invalid"}, {"TslPort", port}},
       "!Error! - TslAddress=no-such-host.invalid is not an address, nor a name that resolves: "
       "TSL output off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Start(c.keys);
    EXPECT_EQ(Host().LinesWith("TSL").size(), 1u);
    EXPECT_TRUE(Host().HasLine(c.line));
    // Said after the switches, so that a log opened from the settings has it.
    EXPECT_EQ(Host().LinesWith("mode is").size(), 4u);
    ASSERT_TRUE(ConnectMixer());
    ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true)));
    ASSERT_TRUE(Host().Pump([&] { return Slot(5) == "1"; }));
    EXPECT_EQ(Host().Tick(ctsloutput::REFRESH_MS), 0);
    EXPECT_TRUE(receiver.Take().empty());
  }
}

// On: the whole state at start (the slots as last published), then each
// change by the time its drain has returned, then the whole state again on
// the refresh timer.
TEST_F(DriverTest, TslOnSendsEachChangeInTheDrainThatPublishesIt) {
  Receiver receiver;
  Start({{"TslProtocol", "5.0"}, {"TslAddress", "127.0.0.1"},
         {"TslPort", std::to_string(receiver.port)}, {"TslIndexOffset", "100"}});
  EXPECT_TRUE(Host().HasLine("TSL 5.0 output over UDP to 127.0.0.1 port " +
                             std::to_string(receiver.port) +
                             ": screen 0, display index = source slot +100"));
  EXPECT_EQ(receiver.Take().size(), 120u);
  ASSERT_TRUE(ConnectMixer());
  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, true)));
  ASSERT_TRUE(Host().Pump([&] { return Slot(5) == "1"; }));
  // A fresh slot file: the first message publishes every source slot.
  std::vector<std::string> changes = receiver.Take();
  ASSERT_EQ(changes.size(), 120u);
  // Index 105 (source 5) on air: right-hand and text tally red.
  EXPECT_EQ(changes[4].substr(6, 4), std::string("\x69\x00\xC5\x00", 4));

  ASSERT_TRUE(MixerSends(Stb(1, 0, 4, false)));
  ASSERT_TRUE(Host().Pump([&] { return Slot(5) == "0"; }));
  changes = receiver.Take();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].substr(6, 4), std::string("\x69\x00\xC0\x00", 4));

  EXPECT_EQ(Host().Tick(ctsloutput::REFRESH_MS), 1);
  EXPECT_EQ(receiver.Take().size(), 120u);
}

}  // namespace
