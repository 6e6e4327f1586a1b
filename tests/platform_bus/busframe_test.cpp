// The bus frame codec: what a receiver makes of complete, partial, bad and
// random input.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/busframe.h"
#include "platform/window.h"

namespace {

using namespace port::detail;

// Records a failed encode as a non-fatal expectation and returns whatever bytes were produced.
std::vector<unsigned char> Encoded(const BusSendFrame& f) {
  std::vector<unsigned char> out;
  EXPECT_TRUE(EncodeBusSend(f, &out));
  return out;
}

TEST(BusFrame, SendFrameRoundTripsAndEveryPrefixIsIncomplete) {
  BusSendFrame f;
  f.target = 0x12345601;
  f.message = WM_COPYDATA;
  f.wParam = 0xFEDCBA9876543210ull;
  f.lParam = -2;
  f.dwData = 0x0BA80037;
  f.data = {'a', 'b', 0, 'c'};
  std::vector<unsigned char> bytes = Encoded(f);
  // The length field counts the kind, the fields and the data: 4 data bytes plus 40 bytes for kind
  // and fields gives 44, and the 4-byte length field itself brings the total to 48.
  ASSERT_EQ(44u + 4u, bytes.size());
  // Little-endian on the wire: the length first, then the kind.
  EXPECT_EQ(44, bytes[0]);
  EXPECT_EQ(0, bytes[3]);
  EXPECT_EQ(1, bytes[4]);
  EXPECT_EQ(0x01, bytes[8]);
  EXPECT_EQ(0x12, bytes[11]);

  size_t used = 0;
  BusSendFrame got;
  ASSERT_EQ(BUS_GOT_SEND, ParseBusFrame(bytes.data(), bytes.size(), &used, &got, nullptr));
  EXPECT_EQ(bytes.size(), used);
  EXPECT_EQ(f.target, got.target);
  EXPECT_EQ(f.message, got.message);
  EXPECT_EQ(f.wParam, got.wParam);
  EXPECT_EQ(f.lParam, got.lParam);
  EXPECT_EQ(f.dwData, got.dwData);
  EXPECT_EQ(f.data, got.data);
  // Every strict prefix, the empty one included, must ask for more bytes and never be taken as
  // bad.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(BUS_INCOMPLETE, ParseBusFrame(bytes.data(), n, &used, &got, nullptr)) << n;

  std::vector<unsigned char> result;
  EncodeBusResult(-1234567890123ll, &result);
  int64_t value = 0;
  ASSERT_EQ(BUS_GOT_RESULT, ParseBusFrame(result.data(), result.size(), &used, nullptr, &value));
  // A result frame is 16 bytes: the 4-byte length, the 4-byte kind and the 8-byte value.
  EXPECT_EQ(16u, used);
  EXPECT_EQ(-1234567890123ll, value);
}

TEST(BusFrame, LimitsAndBadFrames) {
  BusSendFrame f = {};
  f.data.assign(BUS_MAX_DATA, 'x');
  std::vector<unsigned char> out;
  EXPECT_TRUE(EncodeBusSend(f, &out));
  // With zeroed fields, the largest data gives a length field of exactly 65536.
  EXPECT_EQ(4u + 65536u, out.size());
  size_t used = 0;
  EXPECT_EQ(BUS_GOT_SEND, ParseBusFrame(out.data(), out.size(), &used, nullptr, nullptr));
  f.data.push_back('y');
  out.clear();
  // A single byte over BUS_MAX_DATA makes the encoder refuse.
  EXPECT_FALSE(EncodeBusSend(f, &out));

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // "over the limit" declares 0x10001 = 65537 bytes, one past the largest valid length; "result of
  // the wrong size" declares 16 where a result's kind and value take 12.
  const Case cases[] = {
      {"over the limit", {0x01, 0x00, 0x01, 0x00, 1, 0, 0, 0}},
      {"length below the kind", {2, 0, 0, 0}},
      {"unknown kind", {12, 0, 0, 0, 3, 0, 0, 0}},
      {"kind zero", {12, 0, 0, 0, 0, 0, 0, 0}},
      {"result of the wrong size", {16, 0, 0, 0, 2, 0, 0, 0}},
      {"send shorter than its fields", {39, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BUS_BAD, ParseBusFrame(c.bytes.data(), c.bytes.size(), &used, nullptr, nullptr))
        << c.name;
  }
  // cbData that does not match the length.
  BusSendFrame g = {};
  g.data = {1, 2, 3};
  std::vector<unsigned char> bytes = Encoded(g);
  // In a send frame, byte 40 is the low byte of cbData; changing 3 to 2 leaves cbData disagreeing
  // with the frame length.
  bytes[40] = 2;
  EXPECT_EQ(BUS_BAD, ParseBusFrame(bytes.data(), bytes.size(), &used, nullptr, nullptr));
}

// The fixed seed makes the 20000 inputs the same on every run; a successful parse must never
// report using more bytes than it was given.
TEST(BusFrame, RandomInputNeverReadsPastItsEnd) {
  std::mt19937 rng(4242);
  for (int i = 0; i < 20000; ++i) {
    size_t n = rng() % 96;
    std::vector<unsigned char> buf(n);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    // On odd rounds with at least 8 bytes, the length is forced below 100 and the kind to 1 or 2,
    // so the input gets past the header checks into field parsing.
    if (n >= 8 && (i & 1)) {  // lengths and kinds that pass the first checks
      buf[0] = static_cast<unsigned char>(rng() % 100);
      buf[1] = buf[2] = buf[3] = 0;
      buf[4] = static_cast<unsigned char>(1 + (rng() & 1));
      buf[5] = buf[6] = buf[7] = 0;
    }
    size_t used = 0;
    BusSendFrame f;
    int64_t r;
    BusParse p = ParseBusFrame(buf.data(), buf.size(), &used, &f, &r);
    if (p == BUS_GOT_SEND || p == BUS_GOT_RESULT) {
      EXPECT_LE(used, n);
    }
  }
}

}  // namespace
