// Slot publishing and the decoding trace on an engine without a window: a
// changed slot goes out in either mode but counts as sent only while TxRx,
// diagnostics show each change, a long text is cut before it is stored and
// published; and the trace tells what each mixer message did, in the order
// it happened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bncs/cinfotable.h"
#include "tests/common/testenv.h"
#include "tests/engine/enginerig.h"

namespace {

struct UpdateCase {
  const char* name;
  int txrx;
  int diagnostics;
  std::string before;  // slot 7 before the update
  std::string value;
  int result;
  std::vector<std::string> sent;
  int counted;  // bncsTx afterwards
  std::vector<std::string> messages;
  std::string stored;
};

TEST(SlotUpdate, PublishesChangesCountsThemInTxRxAndShowsThemWithDiagnostics) {
  const int RX = ctallyengine::TXRX_RXONLY, TX = ctallyengine::TXRX_TXRX;
  const std::string cut(255, 'x');
  const UpdateCase cases[] = {
      {"unchanged", TX, 1, "1", "1", 0, {}, 0, {}, "1"},
      {"changed, TxRx", TX, 0, "1", "0", 1, {"IR 001 007 '0'"}, 1, {}, "0"},
      {"changed, RxOnly: published, not counted", RX, 0, "1", "0", 1, {"IR 001 007 '0'"}, 0, {},
       "0"},
      {"diagnostics on, from empty", TX, 1, "", "on", 1, {"IR 001 007 'on'"}, 1,
       {"Update : Slot 7 = , New = on"}, "on"},
      {"diagnostics on, RxOnly", RX, 1, "off", "on", 1, {"IR 001 007 'on'"}, 0,
       {"Update : Slot 7 = off, New = on"}, "on"},
      {"a long text is cut", TX, 0, "", std::string(300, 'x'), 1, {RevertiveText(1, 7, cut)}, 1,
       {}, cut},
      {"the same long text again is no change", TX, 1, cut, std::string(300, 'x'), 0, {}, 0, {},
       cut},
      {"diagnostics show the cut text", TX, 1, "", cut + "yz", 1, {RevertiveText(1, 7, cut)}, 1,
       {"Update : Slot 7 = , New = " + cut}, cut},
  };
  for (const UpdateCase& c : cases) {
    EngineRig rig;
    std::string before = c.before;
    rig.Engine().SlotTable()->WriteSlot(7, &before[0]);
    rig.Engine().SetTxRxMode(c.txrx);
    rig.Engine().SetDiagnosticMode(c.diagnostics);
    EXPECT_EQ(rig.Engine().ProcessSlotUpdate(7, c.value.c_str()), c.result) << c.name;
    std::vector<std::string> sent;
    for (const SentRevertive& r : rig.revertives) sent.push_back(r.text);
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(rig.Engine().GetCounters().bncsTx, c.counted) << c.name;
    EXPECT_EQ(rig.messages, c.messages) << c.name;
    EXPECT_EQ(rig.Slot(7), c.stored) << c.name;
  }
}

// Whatever else shows the tally hears of exactly the source slots whose
// published value changed, each right after its revertive went out.
TEST(SourceChanges, FollowEachPublishedChangeOfASourceSlotAndNothingElse) {
  EngineRig rig;
  rig.Stb(1, 0, 4, true);  // source slot 5; a fresh table publishes all 120
  ASSERT_EQ(rig.sourceChanges.size(), 120u);
  for (size_t i = 0; i < rig.sourceChanges.size(); ++i) {
    const EngineRig::SourceChange& c = rig.sourceChanges[i];
    EXPECT_EQ(c.source, static_cast<int>(i) + 1);
    EXPECT_EQ(c.onAir, c.source == 5) << c.source;
    ASSERT_EQ(c.revertivesBefore, i + 1) << c.source;
    EXPECT_EQ(rig.revertives[i].text, RevertiveText(1, c.source, c.onAir ? "1" : "0"));
  }
  EXPECT_TRUE(rig.Engine().SourceOnAir(5));
  EXPECT_FALSE(rig.Engine().SourceOnAir(6));

  rig.sourceChanges.clear();
  rig.Stb(1, 0, 4, true);  // nothing changes
  EXPECT_TRUE(rig.sourceChanges.empty());
  // An info write to a source slot is the control system's, not a tally
  // change; the next derivation puts the slot right and says so.
  rig.Engine().HandleCsiCommand("IW 1 '1' 7 3");
  EXPECT_TRUE(rig.sourceChanges.empty());
  EXPECT_TRUE(rig.Engine().SourceOnAir(7));
  rig.Stb(1, 0, 4, false);
  ASSERT_EQ(rig.sourceChanges.size(), 2u);
  EXPECT_EQ(rig.sourceChanges[0].source, 5);
  EXPECT_FALSE(rig.sourceChanges[0].onAir);
  EXPECT_EQ(rig.sourceChanges[1].source, 7);
  EXPECT_FALSE(rig.sourceChanges[1].onAir);
  for (int s : {0, 5, 121, -1}) EXPECT_FALSE(rig.Engine().SourceOnAir(s)) << s;
}

struct TraceCase {
  const char* name;
  std::function<void(EngineRig&)> before;  // not traced
  std::function<void(EngineRig&)> message;
  std::vector<std::string> lines;
};

// Without a trace hook the engine's lines go to the library trace with the
// banks' own, so the whole trace is seen in one order.
TEST(DecodingTrace, NamesWhatEachMessageDidInOrder) {
  const std::string separator(100, '-');
  const TraceCase cases[] = {
      {"a source beyond the banks", nullptr, [](EngineRig& r) { r.Stb(1, 0, 255, true); },
       {separator + " ST", "PGM Bank (STB) - Class 1, Super 0, Source 255 : Slot 256 = 1"}},
      {"a source on the programme bank", nullptr, [](EngineRig& r) { r.Stb(1, 0, 4, true); },
       {separator + " ST", "ctallybank(0)::Set 5 0 0 = 1",
        "PGM Bank (STB) - Class 1, Super 0, Source 4 : Slot 5 = 1",
        "*********************************************** ProcessSlotUpdate : Slot 5 = Old = 0, "
        "New = 1"}},
      {"an M/E tally through its output on the programme",
       [](EngineRig& r) {
         r.Engine().SetMEBankMode(1);
         r.Stb(5, 0, 0, true);
       },
       [](EngineRig& r) { r.Btb(0, 2, 1, 1, 0, 9, true); },
       {"0000: f2 00 00 00 02 00 02 01 01 00 00 09 80 00 00 00   ................",
        separator + " BT", "ctallybank(1)::Set 10 2 1 = 1",
        "M/E Bank (BTB) - Class 1, M/E Bank 1, M/E IdxHi 2, M/E IdxLo 1, Super 0, Source 9 : "
        "Slot 10 = 1",
        "ctallybank(1)::Source 10 IsOnAir() at 2 1",
        "+++ Source 10 is live on M/E bank 1 via output 0 at PGM source slot 141",
        "*********************************************** ProcessSlotUpdate : Slot 10 = Old = 0, "
        "New = 1"}},
      {"an output on the programme", nullptr, [](EngineRig& r) { r.Output(2, 5, true); },
       {std::string(66, '!') + " ctallybank(3)::SetOutputStatus 5 1", "ME 2, OP 5 is PGM"}},
      {"an output off the programme", nullptr, [](EngineRig& r) { r.Output(2, 5, false); },
       {std::string(66, '!') + " ctallybank(3)::SetOutputStatus 5 0"}},
  };
  for (const TraceCase& c : cases) {
    EngineRig rig;
    rig.Engine().SetHooks(ctallyengine::Hooks());
    CaptureStderr([&] {
      rig.Stb(1, 0, 0, false);  // every source slot published once
      if (c.before) c.before(rig);
    });
    EXPECT_EQ(CaptureStderrLines([&] { c.message(rig); }), c.lines) << c.name;
  }
}

}  // namespace
