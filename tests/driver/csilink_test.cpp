// The driver's side of the CSI link, through the real link window: mode
// changes and their answers, polls, queries and info writes answered from
// the slot table, the counters, commands that come before start-up has
// finished, and a CSI client that goes and comes back.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bncs/ccsilink.h"
#include "driver/driverinfo.h"
#include "tests/driver/driverfixture.h"

namespace {

// The CSI client's mode changes carry the device number; only this
// device's change the mode, but each is answered as its kind (1 for TxRx).
// A poll of the driver is answered 1, a request it does not serve 0.
TEST_F(DriverTest, ModeChangesOnlyForThisDeviceAndTheirAnswers) {
  Start();
  csi_->Clear();
  struct Case {
    unsigned message;
    bool thisDevice;
    long long answer;
    const char* mode;  // the title's mode afterwards; nullptr: nothing changes
  } cases[] = {
      {CSI_MSG_RXONLY, true, 0, "RxOnly"}, {CSI_MSG_TXRX, false, 1, nullptr},
      {CSI_MSG_TXRX, true, 1, "TxRx"},     {CSI_MSG_RXONLY, false, 0, nullptr},
      {CSI_MSG_POLL, true, 1, nullptr},    {CSI_MSG_REQUEST, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    const int device = c.thisDevice ? device_ : device_ + 1;
    SCOPED_TRACE(std::to_string(c.message) + " for device " + std::to_string(device));
    const size_t lines = Host().lines.size();
    const size_t titles = Host().titles.size();
    EXPECT_EQ(csi_->SendPlain(Link(), c.message, 0, device), c.answer);
    const std::vector<std::string> added(Host().lines.begin() + lines, Host().lines.end());
    if (!c.mode) {
      EXPECT_TRUE(added.empty());
      EXPECT_EQ(Host().titles.size(), titles);
      continue;
    }
    EXPECT_EQ(added,
              (std::vector<std::string>{"Address 127.0.0.1", std::string("Going ") + c.mode}));
    ASSERT_EQ(Host().titles.size(), titles + 1);
    EXPECT_EQ(Host().titles.back(), std::string(DRIVER_NAME) + " : V" + DRIVER_VERSION +
                                        " : WS 3 : DEV " + std::to_string(device_) +
                                        " : IP 127.0.0.1," + std::to_string(mixer_.Port()) + " : " +
                                        c.mode);
  }
  EXPECT_TRUE(csi_->Received().empty());
}

struct PollCase {
  const char* command;  // %d stands for this device
  unsigned message;
  int first, last;  // the slots answered; first > last: nothing sent
  unsigned param;
};

// Polls (2187) and queries (2188) answer every slot of the range from the
// slot table, bit 15 on the parameter of the last one; whatever the command
// holds, it is counted as received.
TEST_F(DriverTest, PollsAndQueriesAnswerTheRangeWithBit15OnTheLast) {
  Start();
  std::map<int, std::string> slots = {{1, "a"}, {2, "b"}, {3, "c"}, {4096, "last"}};
  for (const auto& slot : slots)
    Command(ForDevice("IW", "'" + slot.second + "' " +
                                std::to_string(slot.first == 4096 ? 4095 : slot.first) + " 3"));
  const PollCase cases[] = {
      {"IP %d 1 3 7", CSI_MSG_REVERTIVE, 1, 3, 7},
      {"IQ %d 4090 5000 2", CSI_MSG_REVERTIVE_QUERY, 4090, 4096, 2},
      {"IP %d 0 0 1", 0, 1, 0, 0},
      {"IP %d -5 2 9", CSI_MSG_REVERTIVE, 1, 2, 9},
      {"XP %d 3 3 1", CSI_MSG_REVERTIVE, 3, 3, 1},  // the first letter is not looked at
      {"IP %d 5 4 1", 0, 1, 0, 0},
      {"IP %d 1 -1 1", 0, 1, 0, 0},
      {"IP %d 2 3", CSI_MSG_REVERTIVE, 2, 3, 0},  // no workstation: to all
      {"IP %d", 0, 1, 0, 0},
      {"IP %d 1", 0, 1, 0, 0},
      {"IP", 0, 1, 0, 0},
      {"I", 0, 1, 0, 0},
      {"", 0, 1, 0, 0},
      {"IP 0 1 1 1", 0, 1, 0, 0},
      {"IP 1000 1 1 1", 0, 1, 0, 0},
      {"IP 99999999999 1 1 1", 0, 1, 0, 0},
      {"IP %d 4096 99999999999 4", CSI_MSG_REVERTIVE, 4096, 4096, 4},
      {"IP -%d 1 1 1", 0, 1, 0, 0},
      {"IR %d 1 1 1", 0, 1, 0, 0},
      {"IP %dabc 1 1 1", 0, 1, 0, 0},
      {"IP %d 1 3 7", 0, 1, 0, 0},  // another device's (%d is the next one here)
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const PollCase& c = cases[i];
    const bool last = i + 1 == sizeof cases / sizeof cases[0];
    char command[200];
    snprintf(command, sizeof command, c.command, last ? device_ + 1 : device_);
    SCOPED_TRACE(command);
    csi_->Clear();
    const int received = driver_->Counters().bncsRx;
    Command(command);
    EXPECT_EQ(driver_->Counters().bncsRx, received + 1);
    const std::vector<CsiMessage>& sent = csi_->Received();
    if (c.first > c.last) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), static_cast<size_t>(c.last - c.first + 1));
    for (int slot = c.first; slot <= c.last; ++slot) {
      const CsiMessage& m = sent[slot - c.first];
      EXPECT_EQ(m.message, c.message);
      EXPECT_EQ(m.text, Revertive(device_, slot, slots[slot]));
      EXPECT_EQ(m.param, slot == c.last ? (c.param | 0x8000u) : c.param);
    }
  }
}

struct WriteCase {
  const char* command;  // %d stands for this device
  int slot;             // where it is stored and published; 0: nowhere
  const char* stored;
};

// An info write stores its text and publishes it (4095 and 4096 trade
// places), changed or not, as a plain revertive with parameter 0.
TEST_F(DriverTest, InfoWritesStoreAndPublish) {
  Start();
  const WriteCase cases[] = {
      {"IW %d 'on air' 7 3", 7, "on air"},
      {"IW %d 'x' 4095 3", 4096, "x"},
      {"IW %d 'y' 4096 3", 4095, "y"},
      {"IW %d '' 9 3", 9, ""},
      {"IW %d 'same' 9 3", 9, "same"},
      {"IW %d 'same' 9 3", 9, "same"},
      {"IW %d plain 10 3", 10, "plain"},
      {"IW %d 'a  b' 11", 11, "a  b"},
      {"IW %d 'x' 0 3", 0, nullptr},
      {"IW %d 'x' 4097 3", 0, nullptr},
      {"IW %d 'x' -1 3", 0, nullptr},
      {"IW %d 'unterminated 12 3", 0, nullptr},
      {"IW %d", 0, nullptr},
      {"IW", 0, nullptr},
      {"IW 0 'x' 12 3", 0, nullptr},
      {"IW 999 'x' 12 3", 0, nullptr},
  };
  for (const WriteCase& c : cases) {
    char command[200];
    snprintf(command, sizeof command, c.command, device_);
    SCOPED_TRACE(command);
    csi_->Clear();
    const int sent = driver_->Counters().bncsTx;
    Command(command);
    if (!c.slot) {
      EXPECT_TRUE(csi_->Received().empty());
      EXPECT_EQ(driver_->Counters().bncsTx, sent);
      continue;
    }
    ASSERT_EQ(csi_->Received().size(), 1u);
    EXPECT_EQ(csi_->Received()[0].message, (unsigned)CSI_MSG_REVERTIVE);
    EXPECT_EQ(csi_->Received()[0].param, 0u);
    EXPECT_EQ(csi_->Received()[0].text, Revertive(device_, c.slot, c.stored));
    EXPECT_EQ(driver_->Counters().bncsTx, sent + 1);
    EXPECT_EQ(Slot(c.slot), c.stored);
  }
}

// RxOnly: polls are still answered but the answers are not counted, and
// info writes are refused; the counters clear on request.
TEST_F(DriverTest, RxOnlyRefusesWritesAndCountsNoAnswers) {
  Start();
  Command(ForDevice("IP", "1 4 0"));
  EXPECT_EQ(driver_->Counters().bncsRx, 1);
  EXPECT_EQ(driver_->Counters().bncsTx, 4);

  csi_->SendPlain(Link(), CSI_MSG_RXONLY, 0, device_);
  csi_->Clear();
  Command(ForDevice("IP", "1 4 0"));
  EXPECT_EQ(csi_->RevertiveTexts().size(), 4u);
  Command(ForDevice("IW", "'x' 5 3"));
  EXPECT_EQ(csi_->RevertiveTexts().size(), 4u) << "the write was published";
  EXPECT_EQ(driver_->Counters().bncsRx, 3);
  EXPECT_EQ(driver_->Counters().bncsTx, 4);
  EXPECT_EQ(driver_->Counters().mixerTx, 0);
  EXPECT_EQ(driver_->Counters().mixerRx, 0);

  csi_->SendPlain(Link(), CSI_MSG_TXRX, 0, device_);
  EXPECT_EQ(Slot(5), "") << "the write was stored";
  driver_->ClearCounters();
  EXPECT_EQ(driver_->Counters().bncsRx, 0);
  EXPECT_EQ(driver_->Counters().bncsTx, 0);
}

// A CSI client may send commands as soon as the device is registered, while
// start-up still opens the slot table: they are dropped, not answered from
// a table that is not there yet, and not counted.
TEST_F(DriverTest, CommandsBeforeStartUpHasFinishedAreDropped) {
  csi_->onMessage = [this](const CsiMessage& m) {
    if (m.message != CSI_MSG_REGISTER) return;
    csi_->SendCommand(csi_->LastLink(), ForDevice("IW", "'early' 5 3"));
    csi_->SendCommand(csi_->LastLink(), ForDevice("IP", "1 5 0"));
  };
  Start();
  csi_->onMessage = nullptr;
  ASSERT_EQ(csi_->Messages(CSI_MSG_REGISTER).size(), 1u);
  EXPECT_TRUE(csi_->RevertiveTexts().empty());
  EXPECT_EQ(driver_->Counters().bncsRx, 0);
  EXPECT_EQ(Slot(5), "");
}

// A CSI client restarted under the running driver: the 10 s tick notices
// the old client's window has gone, says so once, and announces the driver
// on every tick until a client answers; that one gets the device registered
// and the answers from then on.
TEST_F(DriverTest, ACsiClientThatGoesIsLookedForUntilOneAnswers) {
  Start();
  const int device = device_;
  csi_.reset();
  const struct Step {
    bool newClient;  // a CSI client starts before the tick
    std::vector<std::string> lines;
  } steps[] = {
      {false, {"*** CSI Client Gone ***"}},
      {false, {}},
      {true, {"*** CSI Client Connected ***"}},
      {false, {}},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    if (steps[i].newClient) csi_.reset(new fakecsi(WORKSTATION));
    const size_t from = Host().lines.size();
    EXPECT_EQ(Host().Tick(10000), 1);
    EXPECT_EQ(Host().LinesWith("CSI Client", from), steps[i].lines);
  }
  ASSERT_TRUE(csi_);
  const std::vector<CsiMessage> registered = csi_->Messages(CSI_MSG_REGISTER);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].number, device | 0x8000);
  Command(ForDevice("IW", "'back' 8 3"));
  EXPECT_EQ(csi_->RevertiveTexts(), std::vector<std::string>{Revertive(device, 8, "back")});
}

}  // namespace
