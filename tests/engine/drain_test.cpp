// The event queue and its drain: with the default the engine asks its owner
// for a drain as soon as transport events arrive (once until it comes), with
// DRAIN_TIMER it never asks; a drain handles every event in arrival order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/kahunamessages.h"
#include "support/cqueue.h"
#include "support/events.h"
#include "tests/engine/enginerig.h"

namespace {

std::string StbBytes(int source, bool on) {
  unsigned char m[kahuna::STB_LENGTH];
  kahuna::BuildStb(m, 1, 0, source, on);
  return std::string(reinterpret_cast<char*>(m), sizeof m);
}

void Queue(EngineRig& rig, int32_t code, const std::string& bytes = "") {
  rig.Engine().QueueTransportEvent(0, code, static_cast<int32_t>(bytes.size()), 7, 0,
                                   const_cast<char*>(bytes.data()));
}

TEST(Drain, AskedAtOnceAndOnlyOnceUntilItRuns) {
  EngineRig rig;
  Queue(rig, EV_TCP_CONNECTED);
  EXPECT_EQ(rig.drainRequests, 1);
  Queue(rig, EV_TCP_DATA, StbBytes(4, true));
  Queue(rig, EV_TCP_DATA, StbBytes(5, true));
  EXPECT_EQ(rig.drainRequests, 1);
  EXPECT_EQ(rig.Engine().EventQueue()->Waiting(), 3);
  // Nothing is handled until the owner drains.
  EXPECT_TRUE(rig.revertives.empty());
  EXPECT_TRUE(rig.messages.empty());

  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Engine().EventQueue()->Waiting(), 0);
  EXPECT_EQ(rig.connection, std::vector<int>{1});
  ASSERT_EQ(rig.messages.size(), 5u);  // the line, then two hex lines per message
  EXPECT_EQ(rig.messages[0], "*** TCP Connected ***");
  EXPECT_EQ(rig.messages[1].substr(0, 9), "0000: f1 ");
  EXPECT_EQ(rig.Slot(5), "1");
  EXPECT_EQ(rig.Slot(6), "1");

  // The next event asks again.
  Queue(rig, EV_TCP_CLOSED);
  EXPECT_EQ(rig.drainRequests, 2);
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.connection, (std::vector<int>{1, 0}));
  EXPECT_EQ(rig.messages.back(), "*** TCP Disconnected ***");
}

TEST(Drain, TimerModeNeverAsks) {
  EngineRig rig;
  rig.Engine().SetDrainMode(ctallyengine::DRAIN_TIMER);
  Queue(rig, EV_TCP_CONNECTED);
  Queue(rig, EV_TCP_DATA, StbBytes(4, true));
  Queue(rig, EV_DEVICE_RX, "abc");
  EXPECT_EQ(rig.drainRequests, 0);
  EXPECT_EQ(rig.Engine().EventQueue()->Waiting(), 3);
  rig.Engine().DrainQueue();
  EXPECT_EQ(rig.Slot(5), "1");
  EXPECT_EQ(rig.Engine().EventQueue()->Waiting(), 0);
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
  Queue(rig, EV_TCP_DATA, StbBytes(4, true));
  Queue(rig, EV_TCP_DATA, StbBytes(4, false));
  Queue(rig, EV_TCP_DATA, StbBytes(9, true));
  rig.Engine().DrainQueue();
  ASSERT_EQ(sent.size(), 122u);
  EXPECT_EQ(sent[4], RevertiveText(1, 5, "1"));
  EXPECT_EQ(sent[120], RevertiveText(1, 5, "0"));
  EXPECT_EQ(sent[121], RevertiveText(1, 10, "1"));
}

}  // namespace
