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
      {"control characters", 1, 2, true, "a\x01\x7F~",
       Bytes({0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xC5, 0x00, 0x04, 0x00}) + "a??~"},
      // FLAGS bit 0: UTF-16LE; the camera emoji U+1F4F7 as D83D DCF7.
      {"beyond ASCII", 1, 2, true, "\xC3\xA9\xF0\x9F\x93\xB7",
       Bytes({0x10, 0x00, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00, 0xC5, 0x00, 0x06, 0x00, 0xE9, 0x00,
              0x3D, 0xD8, 0xF7, 0xDC})},
  };
  for (const Case& c : cases) {
    std::string out;
    ctslpacket::AppendV5(&out, c.screen, c.index, ctslpacket::V5Control(c.onAir), c.text);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A label is characters: 5.0 sends it as ASCII when it is printable ASCII
// and whole as UTF-16LE otherwise; 3.1 shows 16 of its characters, one '?'
// for each it cannot show. A byte that is not part of well-formed UTF-8 is
// one '?' in both.
TEST(TslPacket, LabelsAreSentAsCharacters) {
  const std::string ue = "\xC3\xBC", UE = "\xC3\x9C", camera = "\xF0\x9F\x93\xB7";
  struct Case {
    const char* name;
    std::string label;
    bool utf16;          // 5.0 FLAGS bit 0
    std::string text5;   // 5.0 text, as the receiver decodes it to UTF-8
    std::string text31;  // the 16 columns of 3.1
  } cases[] = {
      {"ASCII", "CAM 1", false, "CAM 1", "CAM 1           "},
      {"Latin-1 range", "Kamera S" + ue + "d", true, "Kamera S" + ue + "d", "Kamera S?d      "},
      {"CJK", "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA 1", true,
       "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA 1", "??? 1           "},
      {"emoji beyond U+FFFF", "Cam " + camera, true, "Cam " + camera, "Cam ?           "},
      {"a Latin-1 byte, not UTF-8", "S\xFC" "d", false, "S?d", "S?d             "},
      {"overlong slash", "a\xC0\xAF", false, "a??", "a??             "},
      {"overlong three bytes", "\xE0\x80\xAF", false, "???", "???             "},
      {"cut short at the end", "A\xE2\x82", false, "A??", "A??             "},
      {"cut short before ASCII", "\xE2\x82" "x" + ue, true, "??x" + ue, "??x?            "},
      {"stray continuation bytes", "\x80\xBF", false, "??", "??              "},
      {"bytes never in UTF-8", "\xFF\xFE\xF5", false, "???", "???             "},
      {"encoded surrogate", "\xED\xA0\x80", false, "???", "???             "},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, "????", "????            "},
      {"control characters among others", "\x01" + ue + "\xC2\x85", true, "?" + ue + "?",
       "???             "},
      {"16 characters of 17 bytes", UE + "berwachungskam1", true, UE + "berwachungskam1",
       "?berwachungskam1"},
      {"17 characters", Repeat(ue, 16) + "X", true, Repeat(ue, 16) + "X", Repeat("?", 16)},
      {"16 ASCII characters", "ABCDEFGHIJKLMNOP", false, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"empty", "", false, "", "                "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string packet;
    ctslpacket::AppendV5(&packet, 0, 1, ctslpacket::V5Control(true), c.label);
    std::vector<TslDisplay> displays;
    std::string why;
    ASSERT_TRUE(ParseTsl5Packet(packet, &displays, &why)) << why;
    EXPECT_EQ(displays[0].utf16, c.utf16);
    EXPECT_EQ(displays[0].text, c.text5);

    std::string message;
    ctslpacket::AppendV31(&message, 1, ctslpacket::V31Control(true), c.label);
    Tsl31Message m;
    ASSERT_TRUE(ParseTsl31(message, &m, &why)) << why;
    EXPECT_EQ(m.text, c.text31);
  }
}

// What a packet holds of a long label: 2036 bytes of text, cut between
// characters (never inside a surrogate pair).
TEST(TslPacket, Version5TextIsCutToWhatAPacketHolds) {
  const std::string ue = "\xC3\xBC", camera = "\xF0\x9F\x93\xB7";
  struct Case {
    const char* name;
    std::string label;
    std::string text;
  } cases[] = {
      {"ASCII", std::string(3000, 'x'), std::string(2036, 'x')},
      {"UTF-16, just fits", Repeat(ue, 1018), Repeat(ue, 1018)},
      {"UTF-16, one more", Repeat(ue, 1019), Repeat(ue, 1018)},
      {"a pair that would not fit", Repeat(ue, 1017) + camera, Repeat(ue, 1017)},
      {"pairs", Repeat(camera, 600), Repeat(camera, 509)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ctslpacket::AppendV5(&out, 0, 1, ctslpacket::V5Control(true), c.label);
    EXPECT_LE(out.size(), 2048u);
    std::vector<TslDisplay> displays;
    std::string why;
    ASSERT_TRUE(ParseTsl5Packet(out, &displays, &why)) << why;
    EXPECT_EQ(displays[0].text, c.text);
  }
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
       Bytes({0x80, 0x30}) + "??              "},
  };
  for (const Case& c : cases) {
    std::string out;
    ctslpacket::AppendV31(&out, c.address, ctslpacket::V31Control(c.onAir), c.text);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

}  // namespace
