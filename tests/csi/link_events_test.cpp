// The link window's answers and the events it raises, within one process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bncs/ccopydata.h"
#include "bncs/ccsilink.h"
#include "support/events.h"
#include "tests/common/eventrecorder.h"
#include "tests/common/testenv.h"

TEST(CsiLinkEvents, DirectMessagesRaiseTheirEvents) {
  EventRecorder owner;
  // The owner answers every event with 77. The cases answered 77 (2179, 2180, 2181) hand that
  // answer back, while 2190 answers 0 and the notifications answer 1 whatever the owner returns.
  owner.result = 77;
  ccsilink link;
  ASSERT_NE(link.GetLinkWindow(), (HWND)0);
  // Connect fails without a client, yet the owner it was given still receives the events below.
  EXPECT_FALSE(link.Connect(&owner, 3)) << "no CSI client on this bus";
  // The link window as a 32-bit number, the instance carried by the request, txrx, poll and rxonly
  // events.
  const int32_t lw = (int32_t)(intptr_t)link.GetLinkWindow();

  struct Case {
    UINT msg;
    int code;  // 0: no event
    int32_t instance, first, second, third;
    intptr_t data;
    LRESULT answer;
  };
  // wParam 21 comes back as the event's first value, and lParam 999 as its second value and its
  // data; notifications carry 21 as first but 999 only as data.
  const WPARAM w = 21;
  const LPARAM l = 999;
  std::vector<Case> cases = {
      {2175, EV_CSI_CLOSE, 0, 0, 0, 0, 0, 0},
      {2179, EV_CSI_REQUEST, lw, 21, 999, 0, 999, 77},
      {2180, EV_CSI_TXRX, lw, 21, 999, 0, 999, 77},
      {2181, EV_CSI_POLL, lw, 21, 999, 0, 999, 77},
      {2190, EV_CSI_RXONLY, lw, 21, 999, 0, 999, 0},
      {2224, EV_CSI_NOTIFY, 0, 21, 0, 0, 999, 1},
      {2234, EV_CSI_NOTIFY, 0, 21, 0, 0, 999, 1},
      {2244, EV_CSI_NOTIFY, 0, 21, 0, 0, 999, 1},
      // A command text must arrive wrapped: sent directly (across the bus a
      // plain number), it is refused.
      {2189, 0, 0, 0, 0, 0, 0, 0},
      {1234, 0, 0, 0, 0, 0, 0, 0},
      {49153, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    owner.events.clear();
    EXPECT_EQ(SendMessageA(link.GetLinkWindow(), c.msg, w, l), c.answer);
    if (c.code == 0) {
      EXPECT_TRUE(owner.events.empty());
      continue;
    }
    // A message that raises an event raises exactly one.
    ASSERT_EQ(owner.events.size(), 1u);
    const RecordedEvent& e = owner.events[0];
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.instanceId, c.instance);
    EXPECT_EQ(e.first, c.first);
    EXPECT_EQ(e.second, c.second);
    EXPECT_EQ(e.third, c.third);
    EXPECT_EQ(e.data, c.data);
  }
}

TEST(CsiLinkEvents, NotificationsNeedAnOwner) {
  ccsilink link;
  // With no Connect there is no owner: a notification is still answered 1, but txrx answers 0 and
  // OnCallback returns 0 for a copy-data event.
  EXPECT_EQ(SendMessageA(link.GetLinkWindow(), 2224, 1, 2), 1);
  EXPECT_EQ(SendMessageA(link.GetLinkWindow(), 2180, 1, 2), 0);
  EXPECT_EQ(link.OnCallback(0, EV_COPYDATA_MSG, 1, 2, 3, nullptr), 0);
}

TEST(CsiLinkEvents, WrappedCommandTextsReachTheOwnerAndAreAnsweredWith1) {
  EventRecorder owner;
  owner.result = 0;
  ccsilink link;
  link.Connect(&owner, 3);
  // A second copy-data endpoint in this same process acts as a peer on the bus.
  ccopydata peer(nullptr, "cd_peer", 0);
  int32_t r = peer.Endpoint().Send(link.GetLinkWindow(), 2189, 0,
                                   (LPARAM)(intptr_t) "IP 7 1 10 3", 0, COPYDATA_TEXT);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_EQ(owner.events[0].code, EV_CSI_COMMAND);
  EXPECT_EQ(owner.events[0].instanceId, 0);
  EXPECT_EQ(owner.events[0].text, "IP 7 1 10 3");

  // The same message in number form carries no text: refused, answered 0.
  owner.events.clear();
  r = peer.Endpoint().Send(link.GetLinkWindow(), 2189, 0, 5, 0, COPYDATA_NUMBER);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(owner.events.empty());
}

TEST(CsiLinkEvents, RangesOfDeviceNumbers) {
  ccsilink link;
  // 0, negatives and 1000 upward are out of range for both calls, which return -1.
  for (int d : {0, -1, 1000, 65536}) {
    EXPECT_EQ(link.RegisterDevice(d), -1) << d;
    EXPECT_EQ(link.NotifyDevice(d), -1) << d;
  }
  // None of the refused registrations leaves the link registered.
  EXPECT_FALSE(link.IsRegistered());
}
