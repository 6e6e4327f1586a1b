// The TSL UMD encoders against byte layouts written out from the protocols'
// published documents.
#include <gtest/gtest.h>

#include <string>

#include "tests/tsl/tslreceiver.h"
#include "tsl/ctslpacket.h"

namespace {

std::string Bytes(std::initializer_list<int> list) {
  std::string b;
  for (int v : list) b.push_back(static_cast<char>(v));
  return b;
}

TEST(TslPacket, Version5DisplayMessageLayout) {
  struct Case {
    const char* name;
    int screen, index;
    bool onAir;
    std::string text;
    std::string bytes;
  } cases[] = {
      // PBC 15: VER, FLAGS, SCREEN (4) + INDEX, CONTROL, LENGTH (6) + 5.
      // CONTROL 0xC5: right-hand and text tally red, left-hand off, brightness 3.
      {"on air", 0x0102, 5, true, "CAM 1",
       Bytes({0x0F, 0x00, 0x00, 0x00, 0x02, 0x01, 0x05, 0x00, 0xC5, 0x00, 0x05, 0x00}) + "CAM 1"},
      {"off air", 0, 0x1234, false, "7",
       Bytes({0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0xC0, 0x00, 0x01, 0x00}) + "7"},
      {"no text", 65535, 65534, false, "",
       Bytes({0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xC0, 0x00, 0x00, 0x00})},
      {"characters outside printable ASCII", 1, 2, true, "a\x01\xC3\xA9~",
       Bytes({0x0F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xC5, 0x00, 0x05, 0x00}) + "a???~"},
  };
  for (const Case& c : cases) {
    std::string out;
    ctslpacket::AppendV5(&out, c.screen, c.index, ctslpacket::V5Control(c.onAir), c.text);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(TslPacket, Version5TextIsCutToWhatAPacketHolds) {
  std::string out;
  ctslpacket::AppendV5(&out, 0, 1, ctslpacket::V5Control(true), std::string(3000, 'x'));
  ASSERT_EQ(out.size(), 2048u);
  std::vector<TslDisplay> displays;
  std::string why;
  ASSERT_TRUE(ParseTsl5Packet(out, &displays, &why)) << why;
  EXPECT_EQ(displays[0].text, std::string(2036, 'x'));
}

// Over a byte stream: DLE STX in front, each DLE (0xFE) inside sent twice; the
// byte counts stay those of the packet.
TEST(TslPacket, StreamWrappingStuffsEveryDle) {
  std::string packet;
  ctslpacket::AppendV5(&packet, 0x00FE, 0xFEFE, ctslpacket::V5Control(false), "\xFE");
  EXPECT_EQ(packet, Bytes({0x0B, 0x00, 0x00, 0x00, 0xFE, 0x00, 0xFE, 0xFE, 0xC0, 0x00, 0x01,
                           0x00, '?'}));
  std::string stream = "kept";
  ctslpacket::AppendStream(&stream, packet);
  EXPECT_EQ(stream, "kept" + Bytes({0xFE, 0x02, 0x0B, 0x00, 0x00, 0x00, 0xFE, 0xFE, 0x00, 0xFE,
                                    0xFE, 0xFE, 0xFE, 0xC0, 0x00, 0x01, 0x00, '?'}));
  TslStreamReader reader;
  reader.Feed(stream.substr(4));
  reader.End();
  EXPECT_TRUE(reader.faults.empty());
  EXPECT_EQ(reader.packets, std::vector<std::string>{packet});
}

TEST(TslPacket, Version31MessageLayout) {
  struct Case {
    const char* name;
    int address;
    bool onAir;
    std::string text;
    std::string bytes;
  } cases[] = {
      // Address + 0x80; control: tally 1 on air, brightness bits 4-5 full.
      {"on air, padded", 3, true, "CAM 1", Bytes({0x83, 0x31}) + "CAM 1           "},
      {"off air, cut", 126, false, "ABCDEFGHIJKLMNOPQRST",
       Bytes({0xFE, 0x30}) + "ABCDEFGHIJKLMNOP"},
      {"address 0, unprintable", 0, false, "\x7F\xC3\xA9",
       Bytes({0x80, 0x30}) + "???             "},
  };
  for (const Case& c : cases) {
    std::string out;
    ctslpacket::AppendV31(&out, c.address, ctslpacket::V31Control(c.onAir), c.text);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

}  // namespace
