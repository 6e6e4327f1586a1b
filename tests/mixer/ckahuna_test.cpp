// The mixer stream framer: messages cut from chunks split anywhere, noise
// dropped, start byte values inside messages kept as data, every byte
// captured, and any byte stream handled without reading or writing outside
// the message buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "mixer/ckahuna.h"
#include "mixer/kahunamessages.h"
#include "support/events.h"
#include "tests/mixer/testenv.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Stb(int source, bool on) {
  unsigned char m[kahuna::MAX_LENGTH];
  const int n = kahuna::BuildStb(m, 1, 0, source, on);
  return Bytes(m, m + n);
}
Bytes Btb(int source) {
  unsigned char m[kahuna::MAX_LENGTH];
  const int n = kahuna::BuildBtb(m, 0, 2, 1, 1, 0, source, true);
  return Bytes(m, m + n);
}
Bytes Out(int output) {
  unsigned char m[kahuna::MAX_LENGTH];
  const int n = kahuna::BuildOutputStatus(m, 0, output, true);
  return Bytes(m, m + n);
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void Feed(ckahuna& k, const Bytes& b) { k.ProcessData(b.data(), static_cast<int32_t>(b.size())); }

}  // namespace

TEST(Ckahuna, EachKindIsDeliveredWithItsCodeAndLength) {
  EventRecorder r;
  ckahuna k(&r);
  const Bytes stb = Stb(4, true), btb = Btb(9), out = Out(3);
  // Back to back in one chunk: three events, in stream order, within the call.
  Feed(k, Join({stb, btb, out}));
  ASSERT_EQ(r.Codes(), (std::vector<int32_t>{EV_KAHUNA_STB, EV_KAHUNA_BTB, EV_KAHUNA_OUTPUT}));
  const Bytes* expected[] = {&stb, &btb, &out};
  for (size_t i = 0; i < 3; ++i) {
    const RecordedEvent& e = r.events[i];
    EXPECT_EQ(e.instanceId, 0);
    EXPECT_EQ(e.first, static_cast<int32_t>(expected[i]->size()));
    EXPECT_EQ(e.second, 0);
    EXPECT_EQ(e.third, 0);
    EXPECT_EQ(e.bytes, *expected[i]);
  }
  EXPECT_EQ(r.events[1].first, 16);
}

TEST(Ckahuna, MessageSplitAnywhereIsDeliveredOnceWhenItsLastByteArrives) {
  const Bytes stb = Stb(77, true);
  for (size_t cut1 = 1; cut1 < stb.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 < stb.size(); ++cut2) {
      EventRecorder r;
      ckahuna k(&r);
      k.ProcessData(stb.data(), static_cast<int32_t>(cut1));
      k.ProcessData(stb.data() + cut1, static_cast<int32_t>(cut2 - cut1));
      ASSERT_TRUE(r.events.empty()) << cut1 << "," << cut2;
      k.ProcessData(stb.data() + cut2, static_cast<int32_t>(stb.size() - cut2));
      ASSERT_EQ(r.events.size(), 1u) << cut1 << "," << cut2;
      EXPECT_EQ(r.events[0].bytes, stb);
    }
  }
}

TEST(Ckahuna, NoiseBeforeAndBetweenMessagesIsDroppedAndNonPositiveCountsDoNothing) {
  EventRecorder r;
  ckahuna k(&r);
  const Bytes noise = {0x00, 0x55, 0xAA, 0xF0, 0xF4, 0xFF, 0x80};
  const Bytes stb = Stb(1, true), btb = Btb(2);
  Feed(k, Join({noise, stb, noise, btb, noise}));
  k.ProcessData(stb.data(), 0);
  k.ProcessData(stb.data(), -5);
  k.ProcessData(nullptr, 10);
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].bytes, stb);
  EXPECT_EQ(r.events[1].bytes, btb);
  // The trailing noise left the framer waiting: the next message is whole.
  Feed(k, stb);
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[2].bytes, stb);
}

TEST(Ckahuna, StartByteValuesInsideAMessageAreData) {
  // Put each start byte value at every data position of each kind: the
  // message keeps the length of its own start byte.
  const Bytes kinds[] = {Stb(5, true), Btb(6), Out(7)};
  for (const Bytes& base : kinds) {
    for (size_t at = 1; at < base.size(); ++at) {
      for (unsigned char inner : {0xF1, 0xF2, 0xF3}) {
        Bytes m = base;
        m[at] = inner;
        EventRecorder r;
        ckahuna k(&r);
        Feed(k, Join({m, Out(1)}));
        ASSERT_EQ(r.events.size(), 2u) << "at " << at;
        EXPECT_EQ(r.events[0].bytes, m);
        EXPECT_EQ(r.events[1].bytes, Out(1));
      }
    }
  }
}

TEST(Ckahuna, LostByteGivesOneMisalignedMessageThenResynchronises) {
  EventRecorder r;
  ckahuna k(&r);
  Bytes shortBtb = Btb(3);
  shortBtb.pop_back();  // one byte lost on the way
  const Bytes next = Stb(8, true);
  Feed(k, Join({shortBtb, next, Stb(9, true)}));
  // The BTB is completed with the first byte of the STB (its start byte);
  // the rest of that STB is dropped up to the next start byte.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].code, EV_KAHUNA_BTB);
  EXPECT_EQ(r.events[0].bytes.back(), 0xF1);
  EXPECT_EQ(r.events[1].bytes, Stb(9, true));
}

TEST(Ckahuna, MessageBufferIsClearedAfterEachDelivery) {
  struct Grab : ccallback {
    const unsigned char* data = nullptr;
    int32_t OnCallback(int32_t, int32_t, int32_t, int32_t, int32_t, void* d) override {
      data = static_cast<const unsigned char*>(d);
      return 0;
    }
  } grab;
  ckahuna k(&grab);
  Feed(k, Stb(200, true));
  const unsigned char* buffer = grab.data;
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < ckahuna::MESSAGE_BUFFER_SIZE; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST(Ckahuna, CaptureHoldsEveryByteFedIncludingDroppedOnes) {
  EventRecorder r;
  ckahuna k(&r);
  FILE* capture = tmpfile();
  ASSERT_NE(capture, nullptr);
  const Bytes noise = {0x01, 0x02, 0xF0};
  const Bytes stream = Join({noise, Stb(3, true), noise, Btb(4), {0x99}});
  Feed(k, Bytes(stream.begin(), stream.begin() + 10));
  k.SetCaptureFile(capture);
  Feed(k, Bytes(stream.begin() + 10, stream.end()));
  k.SetCaptureFile(nullptr);
  Feed(k, noise);  // no longer captured

  fflush(capture);
  rewind(capture);
  Bytes written;
  int c;
  while ((c = fgetc(capture)) != EOF) written.push_back(static_cast<unsigned char>(c));
  fclose(capture);
  EXPECT_EQ(written, Bytes(stream.begin() + 10, stream.end()));
  EXPECT_EQ(r.events.size(), 2u);
}

TEST(Ckahuna, ClearMessageKeepsTheFramerUsable) {
  EventRecorder r;
  ckahuna k(&r);
  k.ClearMessage();  // while waiting: no effect
  Feed(k, Stb(1, true));
  ASSERT_EQ(r.events.size(), 1u);

  // In the middle of a message the start byte is wiped with the rest; what
  // follows is no message and must not come out as one of a made-up kind.
  const Bytes stb = Stb(2, true);
  k.ProcessData(stb.data(), 10);
  k.ClearMessage();
  Feed(k, Join({Bytes(30, 0x11), Stb(3, true), Stb(4, true)}));
  for (const RecordedEvent& e : r.events) {
    EXPECT_TRUE(e.code == EV_KAHUNA_STB || e.code == EV_KAHUNA_BTB || e.code == EV_KAHUNA_OUTPUT);
    EXPECT_EQ(e.first, kahuna::MessageLength(e.bytes[0]));
  }
  EXPECT_EQ(r.events.back().bytes, Stb(4, true));
}

// Random streams, fed whole and in random chunks: the same messages come out
// either way, each well formed, and (under the sanitizers) no access leaves
// the message buffer. A few megabytes through one object also show that
// nothing grows with the input.
TEST(Ckahuna, RandomStreamsGiveWellFormedMessagesWhateverTheChunking) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 20; ++round) {
    Bytes stream(200000);
    // Bias towards start bytes so that many messages form.
    for (unsigned char& b : stream) {
      const int pick = random() % 16;
      b = pick == 0 ? 0xF1 : pick == 1 ? 0xF2 : pick == 2 ? 0xF3 : random() & 0xFF;
    }
    EventRecorder whole, chunked;
    ckahuna a(&whole), b(&chunked);
    Feed(a, stream);
    size_t at = 0;
    while (at < stream.size()) {
      size_t n = 1 + random() % 64;
      if (n > stream.size() - at) n = stream.size() - at;
      b.ProcessData(stream.data() + at, static_cast<int32_t>(n));
      at += n;
    }
    ASSERT_EQ(whole.events.size(), chunked.events.size());
    ASSERT_GT(whole.events.size(), 100u);
    for (size_t i = 0; i < whole.events.size(); ++i) {
      const RecordedEvent& e = whole.events[i];
      ASSERT_EQ(e.bytes, chunked.events[i].bytes);
      ASSERT_EQ(e.first, kahuna::MessageLength(e.bytes[0]));
      ASSERT_EQ(e.bytes.size(), static_cast<size_t>(e.first));
    }
  }
}
