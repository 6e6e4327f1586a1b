// The numbers of polls, queries and info writes on an engine without a
// window: a device or slot number beyond int is dropped or held like any
// other number out of range, never wrapped onto a small valid one (wrapped,
// device 4294967297 would be device 1 and slot 4294967303 slot 7).
// Info writes need TxRx and are cut to what a slot holds; malformed command
// texts are dropped without stopping the answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bncs/cinfotable.h"
#include "tests/engine/enginerig.h"

namespace {

struct CommandCase {
  const char* command;            // the engine is device 1
  std::vector<std::string> sent;  // the revertives it answers with, in order
};

TEST(CommandNumbers, OutOfRangeIsDroppedOrHeldNeverWrapped) {
  const CommandCase cases[] = {
      {"IW 1 'x' 7 3", {"IR 001 007 'x'"}},
      {"IW 4294967297 'w' 7 3", {}},
      {"IW 2147483648 'w' 7 3", {}},
      {"IW -4294967295 'w' 7 3", {}},
      {"IW 1 'w' 4294967303 3", {}},
      {"IW 1 'w' 4294967297 3", {}},
      {"IW 1 'w' 4294971392 3", {}},  // 2^32 + 4096
      {"IW 1 'w' -4294967295 3", {}},
      {"IW 1 'w' 2147483648 3", {}},
      {"IW 1 'w' 0 3", {}},
      {"IW 1 'w' -1 3", {}},
      {"IW 1 'w' 4097 3", {}},
      {"IW 1 'y' 4096 4294967297", {"IR 001 4095 'y'"}},
      {"IP 4294967297 7 7 2", {}},
      {"IP 1 4294967303 4294967303 2", {}},
      {"IP 1 4294967296 4294967298 2", {}},
      {"IP 1 2147483648 2147483649 2", {}},
      {"IP 1 4097 5000 2", {}},
      {"IQ 1 4096 4294967297 2", {"IR 001 4096 ''"}},
      {"IP 1 -4294967289 1 2", {"IR 001 001 ''"}},
      {"IP 1 7 7 2", {"IR 001 007 'x'"}},
  };
  EngineRig rig;
  for (const CommandCase& c : cases) {
    rig.revertives.clear();
    rig.Engine().HandleCsiCommand(c.command);
    std::vector<std::string> sent;
    for (const SentRevertive& r : rig.revertives) sent.push_back(r.text);
    EXPECT_EQ(sent, c.sent) << c.command;
  }
  EXPECT_EQ(rig.Slot(1), "");
  EXPECT_EQ(rig.Slot(7), "x");
  EXPECT_EQ(rig.Slot(4096), "");
}

std::vector<std::string> SentTexts(const EngineRig& rig) {
  std::vector<std::string> sent;
  for (const SentRevertive& r : rig.revertives) sent.push_back(r.text);
  return sent;
}

// An info write is stored and published only while TxRx, its text cut to
// what a slot holds, and what goes out is what was stored.
TEST(InfoWrite, NeedsTxRxAndCutsLongTexts) {
  const struct {
    int txrx;
    std::string text;
    std::string stored;  // in slot 5, and published when not empty
  } cases[] = {
      {ctallyengine::TXRX_RXONLY, "x", ""},
      {ctallyengine::TXRX_TXRX, "x", "x"},
      {ctallyengine::TXRX_TXRX, std::string(255, 'q'), std::string(255, 'q')},
      {ctallyengine::TXRX_TXRX, std::string(280, 'q'), std::string(255, 'q')},
  };
  for (const auto& c : cases) {
    EngineRig rig;
    rig.Engine().SetTxRxMode(c.txrx);
    rig.Engine().HandleCsiCommand(("IW 1 '" + c.text + "' 5 3").c_str());
    const std::string at = "mode " + std::to_string(c.txrx) + ", " +
                           std::to_string(c.text.size()) + " characters";
    EXPECT_EQ(rig.Slot(5), c.stored) << at;
    std::vector<std::string> expected;
    if (!c.stored.empty()) expected.push_back(RevertiveText(1, 5, c.stored));
    EXPECT_EQ(SentTexts(rig), expected) << at;
    EXPECT_EQ(rig.Engine().GetCounters().bncsTx, c.stored.empty() ? 0 : 1) << at;
  }
}

// Command texts that are cut, unterminated, too long for the copy the
// engine takes, or noise are dropped without an answer, and the next good
// poll is answered as ever.
TEST(CommandText, MalformedNeverStopTheAnswers) {
  const std::vector<std::string> dropped = {
      "",
      "I",
      "IP",
      "IP 1",
      "IP 1 5",
      "IX 1 5 5 2",
      "IP x y z w",
      "IW 1 'unterminated 12 3",
      "IW 1",
      "IW",
      std::string(600, 'W'),
      "IW " + std::string(600, '\''),
      "IP " + std::string(600, '9'),
      "IQ 1 " + std::string(590, '1'),
      "IW 1 '" + std::string(600, 'q') + "' 12 3",  // the slot is beyond the copy
  };
  EngineRig rig;
  for (const std::string& command : dropped) {
    rig.Engine().HandleCsiCommand(command.c_str());
    EXPECT_TRUE(rig.revertives.empty()) << command.substr(0, 40);
    rig.revertives.clear();
  }
  rig.Engine().HandleCsiCommand(nullptr);
  rig.Engine().HandleInfoWrite(nullptr);

  // Noise after the command letters: whatever it asks, it must not crash
  // or stop the engine (a few may happen to be valid).
  std::mt19937 random(12345);
  const char alphabet[] = "IPQWR '0123456789-+ \t\x11\xac\xff";
  for (int i = 0; i < 300; ++i) {
    std::string command = i % 2 ? "IW " : "IP ";
    int length = static_cast<int>(random() % 700);
    for (int k = 0; k < length; ++k) command += alphabet[random() % (sizeof alphabet - 1)];
    rig.Engine().HandleCsiCommand(command.c_str());
    rig.Engine().HandleInfoWrite(command.c_str());
  }

  rig.revertives.clear();
  std::string fine = "fine";
  rig.Engine().SlotTable()->WriteSlot(42, &fine[0]);
  rig.Engine().HandleCsiCommand("IP 1 42 42 5");
  ASSERT_EQ(SentTexts(rig), std::vector<std::string>{"IR 001 042 'fine'"});
  EXPECT_EQ(rig.revertives[0].param, 5);
  EXPECT_TRUE(rig.revertives[0].last);
}

}  // namespace
