// The queue and its drain: with the default the engine asks its owner for a
// drain as soon as something is queued (once until it comes), with
// DRAIN_TIMER it never asks; a drain handles every entry in arrival order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/hexdump.h"
#include "mixer/kahunamessages.h"
#include "tests/engine/enginerig.h"

namespace {

std::string StbBytes(int source, bool on) {
  unsigned char m[kahuna::STB_LENGTH];
  kahuna::BuildStb(m, 1, 0, source, on);
  return std::string(reinterpret_cast<char*>(m), sizeof m);
}

void QueueChunk(EngineRig& rig, const std::string& bytes, int32_t unread = 0,
                int64_t readAt = 0) {
  rig.Engine().QueueBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()), unread, readAt);
}

TEST(Drain, AskedAtOnceAndOnlyOnceUntilItRuns) {
  EngineRig rig;
  rig.Engine().QueueConnected();
  EXPECT_EQ(rig.drainRequests, 1);
  QueueChunk(rig, StbBytes(4, true));
  QueueChunk(rig, StbBytes(5, true));
  EXPECT_EQ(rig.drainRequests, 1);
  EXPECT_EQ(rig.Engine().QueueWaiting(), 3);
  // Nothing is handled until the owner drains.
  EXPECT_TRUE(rig.revertives.empty());
  EXPECT_TRUE(rig.messages.empty());

  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Engine().QueueWaiting(), 0);
  EXPECT_EQ(rig.connection, std::vector<int>{1});
  ASSERT_EQ(rig.messages.size(), 5u);  // the line, then two hex lines per message
  EXPECT_EQ(rig.messages[0], "*** TCP Connected ***");
  EXPECT_EQ(rig.messages[1].substr(0, 9), "0000: f1 ");
  EXPECT_EQ(rig.Slot(5), "1");
  EXPECT_EQ(rig.Slot(6), "1");

  // The next event asks again.
  rig.Engine().QueueClosed();
  EXPECT_EQ(rig.drainRequests, 2);
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.connection, (std::vector<int>{1, 0}));
  EXPECT_EQ(rig.messages.back(), "*** TCP Disconnected ***");
}

// A change is as late as the read that completed its message: a message
// split over two reads counts from the second, and each message in one
// read from that read. Nothing is stamped outside the decoding of a chunk.
TEST(Drain, EachChangeKnowsWhenTheReadThatCompletedItsMessageHappened) {
  EngineRig rig;
  std::vector<int64_t> stamps;
  ctallyengine::Hooks hooks;
  hooks.sourceChanged = [&](int, bool) { stamps.push_back(rig.Engine().ChunkReadAt()); };
  hooks.revertive = [](int, int, const char*, int, bool, bool) { return 1; };
  rig.Engine().SetHooks(hooks);
  rig.Engine().HandleCsiCommand("IW 1 '1' 130 3");  // not a source slot
  rig.Stb(1, 0, 9, true);                           // fresh table: 120 changes, not read
  ASSERT_EQ(stamps.size(), 120u);
  EXPECT_EQ(stamps[0], 0);
  stamps.clear();

  const std::string first = StbBytes(4, true), second = StbBytes(5, true);
  QueueChunk(rig, first.substr(0, 3), 0, 100);
  QueueChunk(rig, first.substr(3) + second, 0, 200);
  QueueChunk(rig, StbBytes(4, false) + StbBytes(5, false), 0, 300);
  rig.Engine().DrainQueue();
  EXPECT_EQ(stamps, (std::vector<int64_t>{200, 200, 300, 300}));
  EXPECT_EQ(rig.Engine().ChunkReadAt(), 0);
}

TEST(Drain, TimerModeNeverAsks) {
  EngineRig rig;
  rig.Engine().SetDrainMode(ctallyengine::DRAIN_TIMER);
  rig.Engine().QueueConnected();
  QueueChunk(rig, StbBytes(4, true));
  rig.Engine().QueueClosed();
  EXPECT_EQ(rig.drainRequests, 0);
  EXPECT_EQ(rig.Engine().QueueWaiting(), 3);
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Slot(5), "1");
  EXPECT_EQ(rig.Engine().QueueWaiting(), 0);
}

std::string Repeated(const std::string& message, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += message;
  out.resize(bytes);
  return out;
}

size_t Count(const std::vector<std::string>& lines, const std::string& needle) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.find(needle) != std::string::npos;
  return n;
}

// Chunks that arrive faster than they are drained stop the reading at the
// mark (the queue is never filled, nothing is dropped), a drain starts it
// again, and the flood is reported once: when reading first stops, and when
// a drain finds that nothing more waits in the socket.
TEST(Drain, AFloodStopsTheReadingAtTheMarkAndReportsOnceEachWay) {
  EngineRig rig;
  const std::string on = StbBytes(4, true), off = StbBytes(4, false);
  for (int round = 0; round < 3; ++round) {
    // 16384 bytes a read, as the transport delivers them: four entries each.
    while (rig.reading.size() < 2u * round + 1) {
      ASSERT_LT(rig.Engine().QueueWaiting(), ctallyengine::QUEUE_HIGH_MARK);
      QueueChunk(rig, Repeated(round % 2 ? on : off, 16384), 1 << 20);
    }
    EXPECT_FALSE(rig.reading.back()) << "round " << round;
    EXPECT_TRUE(rig.Engine().IsReadingStopped());
    EXPECT_GE(rig.Engine().QueueWaiting(), ctallyengine::QUEUE_HIGH_MARK);
    rig.Engine().DrainQueue();
    EXPECT_TRUE(rig.reading.back()) << "round " << round;
  }
  EXPECT_EQ(Count(rig.messages, "faster than it can be handled"), 1u);
  EXPECT_EQ(Count(rig.messages, "Caught up"), 0u) << "bytes still wait in the socket";
  EXPECT_EQ(Count(rig.messages, "lost"), 0u);

  // The last read takes what was left; its message sets the final state.
  std::string last = Repeated(on, 16384 - 16384 % kahuna::STB_LENGTH) + StbBytes(9, true);
  QueueChunk(rig, last, 0);
  rig.Engine().DrainQueue();
  EXPECT_EQ(Count(rig.messages, "Caught up"), 1u);
  rig.Engine().DrainQueue();
  EXPECT_EQ(Count(rig.messages, "Caught up"), 1u);
  EXPECT_EQ(rig.Slot(5), "1");
  EXPECT_EQ(rig.Slot(10), "1");
  // Three rounds, each stopped and started once.
  EXPECT_EQ(rig.reading, (std::vector<bool>{false, true, false, true, false, true}));
}

// A loop that drains after every read never fills the queue, yet the mixer
// can still be ahead: bytes piling up in the socket say so too.
TEST(Drain, BytesPilingUpInTheSocketCountAsFallingBehind) {
  EngineRig rig;
  const std::string on = StbBytes(4, true);
  const struct {
    int32_t unread;
    size_t behind, caughtUp;
  } steps[] = {{ctallyengine::BEHIND_UNREAD - 1, 0, 0},
               {ctallyengine::BEHIND_UNREAD, 1, 0},
               {ctallyengine::BEHIND_UNREAD * 4, 1, 0},
               {100, 1, 0},
               {0, 1, 1},
               {0, 1, 1}};
  for (const auto& step : steps) {
    QueueChunk(rig, on, step.unread);
    rig.Engine().DrainQueue();
    EXPECT_EQ(Count(rig.messages, "faster than it can be handled"), step.behind) << step.unread;
    EXPECT_EQ(Count(rig.messages, "Caught up"), step.caughtUp) << step.unread;
  }
  EXPECT_TRUE(rig.reading.empty()) << "the queue never reached its mark";
}

// An owner that goes on reading after it was asked to stop fills the queue:
// the bytes that find no room are reported lost, and the framer starts
// afresh after the gap instead of completing the cut message with bytes of
// the next one.
TEST(Drain, BytesDroppedForWantOfRoomAreReportedAndNotJoined) {
  EngineRig rig;
  // Bytes the framer skips, then, in the last entry that finds room, the
  // head of a message the mixer never finished sending on this side of the
  // gap.
  const std::string filler(ctallyengine::QUEUE_DATA_SIZE, '\0');
  const std::string head = StbBytes(4, true).substr(0, 10);
  for (int i = 0; i < ctallyengine::QUEUE_ENTRIES - 2; ++i) QueueChunk(rig, filler, 0);
  QueueChunk(rig, filler.substr(head.size()) + head, 0);
  ASSERT_EQ(rig.Engine().QueueWaiting(), ctallyengine::QUEUE_ENTRIES - 1);
  for (int i = 0; i < 3; ++i) QueueChunk(rig, filler, 0);
  EXPECT_EQ(Count(rig.messages, "!Error! - Mixer bytes lost"), 1u);
  rig.Engine().DrainQueue();

  QueueChunk(rig, StbBytes(77, true), 0);
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Slot(78), "1") << "the first message after the gap was not decoded";
  EXPECT_EQ(rig.Slot(5), "0") << "a message joined across the gap was decoded";
}

// A new connection is a new stream: the head of a message cut off by the
// old one must not swallow the first message of the new one.
TEST(Drain, ANewConnectionStartsTheFramerAfresh) {
  EngineRig rig;
  rig.Engine().QueueConnected();
  QueueChunk(rig, StbBytes(4, true).substr(0, 10));
  rig.Engine().QueueClosed();
  rig.Engine().QueueConnected();
  QueueChunk(rig, StbBytes(77, true));
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Slot(78), "1") << "the first message of the new connection was not decoded";
  EXPECT_EQ(rig.Slot(5), "0") << "a message joined across the connections was decoded";
  EXPECT_EQ(rig.connection, (std::vector<int>{1, 0, 1}));
}

// A drain started from inside a running one (a nested event loop) leaves the
// queue to the running drain, which still takes every event in order.
TEST(Drain, ANestedDrainLeavesTheQueueToTheRunningOne) {
  EngineRig rig;
  ctallyengine::Hooks hooks;
  std::vector<std::string> sent;
  hooks.revertive = [&](int device, int slot, const char* text, int, bool, bool) {
    sent.push_back(RevertiveText(device, slot, text));
    rig.Engine().DrainQueue();
    return 1;
  };
  rig.Engine().SetHooks(hooks);
  QueueChunk(rig, StbBytes(4, true));
  QueueChunk(rig, StbBytes(4, false));
  QueueChunk(rig, StbBytes(9, true));
  rig.Engine().DrainQueue();
  ASSERT_EQ(sent.size(), 122u);
  EXPECT_EQ(sent[4], RevertiveText(1, 5, "1"));
  EXPECT_EQ(sent[120], RevertiveText(1, 5, "0"));
  EXPECT_EQ(sent[121], RevertiveText(1, 10, "1"));
}

// Each queued entry of received bytes is shown in the message list as hex
// lines, its offsets from 0000, before the framer sees it: the transport's
// chunks of up to 16384 bytes are dumped entry by entry, every byte shown.
// Bytes without a start byte decode nothing; an empty chunk queues nothing.
TEST(Drain, ReceivedBytesAreDumpedThenParsed) {
  std::string letters(20, '\0');
  for (int i = 0; i < 20; ++i) letters[i] = static_cast<char>(0x41 + i);
  const std::string blanks(9000, ' ');
  std::string blankGroups;
  for (int i = 0; i < 16; ++i) blankGroups += "20 ";
  const struct {
    const char* name;
    std::string bytes;
    int32_t count;
    int entries;
    std::vector<std::string> first;  // the first lines, exactly
    size_t lines;
    std::string last;  // how the last line starts
  } cases[] = {
      {"20 letters", letters, 20, 1,
       {"0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP",
        "0010: 51 52 53 54 " + std::string(38, ' ') + "QRST"},
       2, "0010: "},
      {"a count of 0", letters, 0, 0, {}, 0, ""},
      {"a count below 0", letters, -1, 0, {}, 0, ""},
      {"9000 bytes: 4096, 4096 and 808", blanks, 9000, 3,
       {"0000: " + blankGroups + "  " + std::string(16, ' ')},
       256 + 256 + 51, "0320: "},
  };
  for (const auto& c : cases) {
    EngineRig rig;
    rig.Engine().QueueBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count, 0);
    EXPECT_EQ(rig.Engine().QueueWaiting(), c.entries) << c.name;
    rig.Engine().DrainQueue();
    EXPECT_EQ(rig.messages.size(), c.lines) << c.name;
    ASSERT_GE(rig.messages.size(), c.first.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(rig.messages.begin(), rig.messages.begin() + c.first.size()),
              c.first)
        << c.name;
    if (!rig.messages.empty()) {
      EXPECT_EQ(rig.messages.back().substr(0, 6), c.last) << c.name;
      EXPECT_EQ(Count(rig.messages, "0ff0: "), size_t(c.entries - 1)) << c.name;
    }
    EXPECT_EQ(rig.Engine().GetCounters().mixerRx, 0) << c.name;
    EXPECT_TRUE(rig.revertives.empty()) << c.name;
  }
}

// A dump longer than an entry never reaches the message list from the
// queue, but the list's limit stands: 8096 bytes, not the trace's 8192.
TEST(Drain, TheMessageListDumpStopsAt8096Bytes) {
  const std::vector<unsigned char> bytes(9000, 0x20);
  std::vector<std::string> lines;
  ForEachHexLine(bytes.data(), 9000, ctallyengine::HEXDUMP_LIMIT,
                 [&](const char* line) { lines.push_back(line); });
  ASSERT_EQ(lines.size(), 506u);
  EXPECT_EQ(lines.back().substr(0, 6), "1f90: ");
}

}  // namespace
