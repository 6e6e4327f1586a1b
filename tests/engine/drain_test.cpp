// The queue and its drain: with the default the engine asks its owner for a
// drain as soon as something is queued (once until it comes), with
// DRAIN_TIMER it never asks; a drain handles every entry in arrival order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/kahunamessages.h"
#include "tests/engine/enginerig.h"

namespace {

std::string StbBytes(int source, bool on) {
  unsigned char m[kahuna::STB_LENGTH];
  kahuna::BuildStb(m, 1, 0, source, on);
  return std::string(reinterpret_cast<char*>(m), sizeof m);
}

void QueueChunk(EngineRig& rig, const std::string& bytes, int32_t unread = 0) {
  rig.Engine().QueueBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()), unread);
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

}  // namespace
