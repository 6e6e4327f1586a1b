// The TSL output's settings: which values start it, which keep it off, and
// the line that names each bad one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tsl/ctslsettings.h"

namespace {

typedef std::map<std::string, std::string> Keys;

// Keys go through a copy captured by the lambda, so the lookup does not depend on the map it was
// built from. A key that is missing reads as an empty string, so a key set to "" (as in the
// TslAddress and TslPort cases) is the same as one left out.
ctslsettings::Lookup From(const Keys& keys) {
  return [keys](const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
}

// A 5.0 section over the default transport with a good address and port. Each entry in `changes`
// replaces or adds one key, so a case differs from a good section only in the values it names.
Keys Good(const Keys& changes = {}) {
  Keys keys = {{"TslProtocol", "5.0"}, {"TslAddress", "192.168.1.20"}, {"TslPort", "8900"}};
  for (const auto& c : changes) keys[c.first] = c.second;
  return keys;
}

// Keys a case leaves out take the values the table expects: no TslTransport gives udp, no
// TslScreen gives 0, no TslIndexOffset gives 0.
TEST(TslSettings, GoodValuesStartTheOutput) {
  struct Case {
    const char* name;
    Keys keys;
    ctslsettings::Protocol protocol;
    ctslsettings::Transport transport;
    int port, screen, offset;
  } cases[] = {
      {"5.0, the defaults", Good(), ctslsettings::PROTOCOL_V50, ctslsettings::TRANSPORT_UDP, 8900,
       0, 0},
      {"5.0 over tcp, words in any case, blanks around",
       Good({{"TslTransport", " TCP "}, {"TslPort", " 1 "}, {"TslScreen", "65535"},
             {"TslIndexOffset", "-1"}}),
       ctslsettings::PROTOCOL_V50, ctslsettings::TRANSPORT_TCP, 1, 65535, -1},
      {"5.0, highest offset", Good({{"TslIndexOffset", "65414"}, {"TslTransport", "Udp"}}),
       ctslsettings::PROTOCOL_V50, ctslsettings::TRANSPORT_UDP, 8900, 0, 65414},
      {"3.1, highest offset", Good({{"TslProtocol", "3.1"}, {"TslIndexOffset", "+6"}}),
       ctslsettings::PROTOCOL_V31, ctslsettings::TRANSPORT_UDP, 8900, 0, 6},
      {"a name for the address", Good({{"TslAddress", "umd-rack-2"}, {"TslPort", "65535"}}),
       ctslsettings::PROTOCOL_V50, ctslsettings::TRANSPORT_UDP, 65535, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh settings object for each case, so nothing read in one case carries into the next.
    ctslsettings s;
    std::vector<std::string> problems;
    EXPECT_TRUE(s.Read(From(c.keys), &problems)) << c.name;
    // Streams the first problem, when there is one, so a failure shows which value was refused.
    EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(s.protocol, c.protocol) << c.name;
    EXPECT_EQ(s.transport, c.transport) << c.name;
    EXPECT_EQ(s.port, c.port) << c.name;
    EXPECT_EQ(s.screen, c.screen) << c.name;
    // The offset is checked through its effect on a slot: with TslIndexOffset -1, slot 1 lands on
    // display index 0.
    EXPECT_EQ(s.DisplayIndex(1), 1 + c.offset) << c.name;
  }
}

// Off says nothing, whatever else waits in the section.
TEST(TslSettings, OffIsQuietAndLooksAtNothingElse) {
  for (const char* word : {"", "off", "OFF", " Off "}) {
    ctslsettings s;
    std::vector<std::string> problems;
    Keys keys = {{"TslPort", "banana"}, {"TslTransport", "carrier pigeon"}};
    if (word[0] != '\0') keys["TslProtocol"] = word;
    EXPECT_FALSE(s.Read(From(keys), &problems)) << word;
    EXPECT_TRUE(problems.empty()) << word;
    EXPECT_EQ(s.protocol, ctslsettings::PROTOCOL_OFF) << word;
  }
}

// The offset limits follow from slots 1 to 120. For 5.0, 1 + (-1) = 0 and 120 + 65414 = 65534. For
// 3.1, 120 + 6 = 126, so 7 is refused.
TEST(TslSettings, EachBadValueIsNamedAndKeepsTheOutputOff) {
  const char* off = ": TSL output off";
  struct Case {
    Keys keys;
    std::vector<std::string> problems;
  } cases[] = {
      {Good({{"TslProtocol", "5"}}), {"TslProtocol=5 is not off, 3.1 or 5.0"}},
      {Good({{"TslProtocol", "v5.0"}}), {"TslProtocol=v5.0 is not off, 3.1 or 5.0"}},
      {Good({{"TslTransport", "serial"}}), {"TslTransport=serial is not udp or tcp"}},
      {Good({{"TslProtocol", "3.1"}, {"TslTransport", "tcp"}}),
       {"TslTransport=tcp needs TslProtocol=5.0"}},
      {Good({{"TslAddress", ""}}), {"TslAddress is not set: the receiver's address is needed"}},
      {Good({{"TslAddress", "0.0.0.0"}}), {"TslAddress=0.0.0.0 is not a receiver's address"}},
      {Good({{"TslPort", ""}}), {"TslPort is not set: the receiver's port is needed"}},
      {Good({{"TslPort", "0"}}), {"TslPort=0 is not a port number (1 to 65535)"}},
      {Good({{"TslPort", "65536"}}), {"TslPort=65536 is not a port number (1 to 65535)"}},
      {Good({{"TslPort", "89OO"}}), {"TslPort=89OO is not a port number (1 to 65535)"}},
      {Good({{"TslPort", "99999999999999999999"}}),
       {"TslPort=99999999999999999999 is not a port number (1 to 65535)"}},
      {Good({{"TslScreen", "-1"}}), {"TslScreen=-1 is not a screen number (0 to 65535)"}},
      {Good({{"TslIndexOffset", "-2"}}),
       {"TslIndexOffset=-2 does not put source slots 1 to 120 on display indexes 0 to 65534 "
        "(TSL 5.0): use -1 to 65414"}},
      {Good({{"TslIndexOffset", "65415"}}),
       {"TslIndexOffset=65415 does not put source slots 1 to 120 on display indexes 0 to 65534 "
        "(TSL 5.0): use -1 to 65414"}},
      {Good({{"TslProtocol", "3.1"}, {"TslIndexOffset", "7"}}),
       {"TslIndexOffset=7 does not put source slots 1 to 120 on display indexes 0 to 126 "
        "(TSL 3.1): use -1 to 6"}},
      {Good({{"TslIndexOffset", "1.5"}}),
       {"TslIndexOffset=1.5 does not put source slots 1 to 120 on display indexes 0 to 65534 "
        "(TSL 5.0): use -1 to 65414"}},
      // Every bad value is named, not only the first.
      {Good({{"TslTransport", "x"}, {"TslPort", "-4"}}),
       {"TslTransport=x is not udp or tcp", "TslPort=-4 is not a port number (1 to 65535)"}},
  };
  for (const Case& c : cases) {
    ctslsettings s;
    std::vector<std::string> problems;
    EXPECT_FALSE(s.Read(From(c.keys), &problems));
    std::vector<std::string> expected;
    // Every problem line ends in the same suffix. The whole vector is compared, so the order of
    // the lines and their count both matter.
    for (const std::string& p : c.problems) expected.push_back(p + off);
    EXPECT_EQ(problems, expected);
    EXPECT_EQ(s.protocol, ctslsettings::PROTOCOL_OFF);
  }
}

// Label keys are read with three-digit slot numbers, so "TslLabel5" is not the key for slot 5, and
// that slot falls back to its number. A null problems vector is passed, and a good section reads
// without it.
TEST(TslSettings, LabelsFromTheirKeysElseTheSlotNumber) {
  ctslsettings s;
  ASSERT_TRUE(s.Read(From(Good({{"TslLabel001", "CAM 1"}, {"TslLabel120", "VT"},
                                {"TslLabel5", "not the key"}})),
                     nullptr));
  EXPECT_EQ(s.Label(1), "CAM 1");
  EXPECT_EQ(s.Label(5), "5");
  EXPECT_EQ(s.Label(99), "99");
  EXPECT_EQ(s.Label(120), "VT");
}

}  // namespace
