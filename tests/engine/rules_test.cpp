// The tally rules on an engine without a window: slot numbering of every
// class, the programme bank, M/E routing with and without output flags, M/E
// processing off, the first route winning; and the slot table behind them
// (every change in the file at once).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bncs/cinfotable.h"
#include "engine/ctallyengine.h"
#include "tests/common/testenv.h"
#include "tests/engine/enginerig.h"

namespace {

TEST(SourceSlot, FollowsTheClassTable) {
  struct Case {
    int cls, super, source, slot;
  } cases[] = {
      {1, 0, 0, 1},     {1, 7, 4, 5},       {1, 0, 119, 120},   {1, 1, 255, 256},
      {4, 0, 0, 121},   {4, 9, 19, 140},    {5, 0, 0, 141},     {5, 5, 7, 188},
      {5, 2, 3, 160},   {6, 0, 0, 189},     {6, 3, 1, 196},     {0, 0, 5, 0},
      {2, 0, 5, 0},     {3, 1, 5, 0},       {7, 0, 5, 0},       {255, 0, 5, 0},
      {1, 0, 65279, 65280},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ctallyengine::SourceSlot(c.cls, c.super, c.source), c.slot)
        << "class " << c.cls << " super " << c.super << " source " << c.source;
}

TEST(InfoWriteSlot, SwapsTheLastTwoSlotsOnly) {
  EXPECT_EQ(ctallyengine::InfoWriteSlot(4095), 4096);
  EXPECT_EQ(ctallyengine::InfoWriteSlot(4096), 4095);
  EXPECT_EQ(ctallyengine::InfoWriteSlot(1), 1);
  EXPECT_EQ(ctallyengine::InfoWriteSlot(4094), 4094);
}

// One mixer message of a case, in the terms of the rule.
struct Step {
  enum Kind { PGM, ROUTE, ME, FLAG, RAW_STB } kind;
  int bank;    // M/E bank 1..6 (7: the bank byte 6, which names no bank)
  int number;  // source (0-based), output, or the STB class for RAW_STB
  bool on;
  int idxHi, idxLo;
};

// Source `source` (slot source + 1) on the programme bank.
Step Pgm(int source, bool on = true) { return {Step::PGM, 0, source, on, 0, 0}; }
// Output `output` of M/E bank `bank` selected on the programme bank.
Step Route(int bank, int output, bool on = true) { return {Step::ROUTE, bank, output, on, 0, 0}; }
// Source `source` tallied on M/E bank `bank`.
Step Me(int bank, int source, bool on = true, int idxHi = 0, int idxLo = 0) {
  return {Step::ME, bank, source, on, idxHi, idxLo};
}
// Output status message: output `output` of bank `bank` on the programme.
Step Flag(int bank, int output, bool on = true) { return {Step::FLAG, bank, output, on, 0, 0}; }
// An STB message of another class (source 0, super 0).
Step OtherClass(int cls) { return {Step::RAW_STB, 0, cls, true, 0, 0}; }

struct RuleCase {
  const char* name;
  bool meBanks;
  std::vector<Step> steps;
  std::vector<int> onAir;             // source slots holding "1" afterwards
  std::vector<std::string> routes;    // "+++" lines of the last derivation
};

std::string RouteLine(int slot, int bank, int output) {
  return "+++ Source " + std::to_string(slot) + " is live on M/E bank " + std::to_string(bank) +
         " via output " + std::to_string(output) + " at PGM source slot " +
         std::to_string(141 + 8 * (bank - 1) + output);
}

void Apply(EngineRig& rig, const Step& step) {
  switch (step.kind) {
    case Step::PGM:
      rig.Stb(1, 0, step.number, step.on);
      break;
    case Step::ROUTE:
      rig.Stb(5, step.bank - 1, step.number, step.on);
      break;
    case Step::ME:
      rig.Btb(step.bank - 1, step.idxHi, step.idxLo, 1, 0, step.number, step.on);
      break;
    case Step::FLAG:
      rig.Output(step.bank - 1, step.number, step.on);
      break;
    case Step::RAW_STB:
      rig.Stb(step.number, 0, 0, step.on);
      break;
  }
}

TEST(TallyRules, SourcesOnAirByTheProgrammeBankAndTheMeRoutes) {
  const RuleCase cases[] = {
      {"a source on the programme bank", false, {Pgm(4)}, {5}, {}},
      {"cleared again", false, {Pgm(4), Pgm(4, false)}, {}, {}},
      {"the first and last source slots; source 120 is slot 121, no source slot", false,
       {Pgm(0), Pgm(119), Pgm(120)}, {1, 120}, {}},
      {"source 255 is slot 256, beyond the banks", false, {Pgm(255)}, {}, {}},
      {"classes 4, 5 and 6 and classes without slots put no source on air", true,
       {OtherClass(4), OtherClass(5), OtherClass(6), OtherClass(0), OtherClass(2), OtherClass(7)},
       {}, {}},
      {"an M/E tally without its output on the programme", true, {Me(1, 9)}, {}, {}},
      {"an M/E tally through its output on the programme", true, {Me(1, 9), Route(1, 0)}, {10},
       {RouteLine(10, 1, 0)}},
      {"the same with M/E processing off", false, {Me(1, 9), Route(1, 0)}, {}, {}},
      {"the route of another bank does not count", true, {Me(1, 9), Route(2, 0)}, {}, {}},
      {"any IdxHi and IdxLo tally the source", true, {Me(3, 9, true, 9, 3), Route(3, 7)}, {10},
       {RouteLine(10, 3, 7)}},
      {"the M/E bank byte 6 names no bank", true, {Me(7, 9), Route(1, 0)}, {}, {}},
      {"an output flag takes its bank out", true, {Me(1, 9), Route(1, 0), Flag(1, 3)}, {}, {}},
      {"the flag cleared puts the bank back", true,
       {Me(1, 9), Route(1, 0), Flag(1, 3), Flag(1, 3, false)}, {10}, {RouteLine(10, 1, 0)}},
      {"an output above 7 is never flagged", true, {Me(1, 9), Route(1, 0), Flag(1, 8)}, {10},
       {RouteLine(10, 1, 0)}},
      {"a flag of another bank leaves this one", true, {Me(1, 9), Route(1, 0), Flag(2, 0)}, {10},
       {RouteLine(10, 1, 0)}},
      {"the first M/E bank wins", true, {Me(2, 9), Me(1, 9), Route(2, 1), Route(1, 5)}, {10},
       {RouteLine(10, 1, 5)}},
      {"a flagged first bank hands the source to the next", true,
       {Me(2, 9), Me(1, 9), Route(2, 1), Route(1, 5), Flag(1, 0)}, {10}, {RouteLine(10, 2, 1)}},
      {"the lowest output of a bank wins", true, {Me(1, 9), Route(1, 6), Route(1, 2)}, {10},
       {RouteLine(10, 1, 2)}},
      {"on the programme bank directly: no route is looked for", true,
       {Me(1, 9), Route(1, 0), Pgm(9)}, {10}, {}},
      {"routes are traced in source order", true, {Me(1, 30), Me(1, 2), Route(1, 0)}, {3, 31},
       {RouteLine(3, 1, 0), RouteLine(31, 1, 0)}},
      {"an M/E tally cleared ends the route", true, {Me(1, 9), Route(1, 0), Me(1, 9, false)}, {},
       {}},
      {"the output taken off the programme ends the route", true,
       {Me(1, 9), Route(1, 0), Route(1, 0, false)}, {}, {}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    rig.Engine().SetMEBankMode(c.meBanks ? 1 : 0);
    for (const Step& step : c.steps) Apply(rig, step);
    // An STB message without a slot derives every source without changing a
    // bank, so the result no longer depends on the kind of the last step.
    rig.traces.clear();
    rig.Stb(0, 0, 0, false);
    EXPECT_EQ(rig.OnAirSources(), c.onAir);
    std::vector<std::string> routes;
    for (const std::string& line : rig.traces)
      if (line.compare(0, 3, "+++") == 0) routes.push_back(line);
    EXPECT_EQ(routes, c.routes);
  }
}

TEST(TallyRules, SwitchingMeProcessingTakesEffectAtTheNextTallyMessage) {
  EngineRig rig;
  rig.Btb(0, 0, 0, 1, 0, 9, true);
  rig.Stb(5, 0, 0, true);
  EXPECT_EQ(rig.Slot(10), "0");
  rig.Engine().SetMEBankMode(1);
  EXPECT_EQ(rig.Slot(10), "0");
  rig.revertives.clear();
  rig.Stb(0, 0, 0, false);
  ASSERT_EQ(rig.revertives.size(), 1u);
  EXPECT_EQ(rig.revertives[0].text, RevertiveText(1, 10, "1"));
  rig.Engine().SetMEBankMode(0);
  rig.Btb(5, 0, 0, 1, 0, 50, true);
  EXPECT_EQ(rig.revertives.back().text, RevertiveText(1, 10, "0"));
}

// The slot table answers from memory, yet every change is in the data file
// when it is published: a process killed right after keeps it.
TEST(SlotTable, EveryChangeIsInTheFileWhenPublished) {
  EngineRig rig;
  auto record = [&](int slot) {
    std::string file = ReadNativeFile(rig.DataFile());
    if (file.size() < static_cast<size_t>(slot) * 256) return std::string("<short file>");
    return std::string(file.c_str() + (slot - 1) * 256);
  };
  rig.Stb(1, 0, 4, true);
  ASSERT_EQ(rig.revertives.size(), 120u);
  EXPECT_EQ(record(5), "1");
  EXPECT_EQ(record(6), "0");
  rig.Stb(1, 0, 4, false);
  EXPECT_EQ(record(5), "0");
  EXPECT_EQ(rig.Engine().ProcessSlotUpdate(300, "on air"), 1);
  EXPECT_EQ(record(300), "on air");
  rig.Engine().HandleCsiCommand("IW 1 'x' 4095 3");
  EXPECT_EQ(record(4096), "x");
  EXPECT_EQ(ReadNativeFile(rig.DataFile()).size(), 4096u * 256u);

  // Written behind the engine's back, the table still compares right.
  rig.Engine().SlotTable()->WriteSlot(7, "1");
  EXPECT_EQ(rig.Engine().ProcessSlotUpdate(7, "1"), 0);
  EXPECT_EQ(record(7), "1");
}

// Lines of the message list that contain `needle`.
int CountMessages(const EngineRig& rig, const std::string& needle) {
  int n = 0;
  for (const std::string& line : rig.messages)
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> RevertivesFrom(const EngineRig& rig, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < rig.revertives.size(); ++i) out.push_back(rig.revertives[i].text);
  return out;
}

// Without its data file the engine says so once, then publishes changes
// only and answers polls and info writes from the values it holds.
TEST(SlotTable, WithoutItsFileTheEngineSaysSoAndKeepsTheValuesInMemory) {
  EngineRig rig;
  std::string nowhere = TestRoot() + "/no/such/folder/dev_001.dat";
  rig.messages.clear();
  EXPECT_FALSE(rig.Engine().OpenSlotTable(nowhere.c_str()));
  ASSERT_EQ(rig.messages.size(), 2u);
  EXPECT_EQ(rig.messages[0],
            "!Error! - Slot data file " + nowhere + " cannot be opened: No such file or directory");
  EXPECT_NE(rig.messages[1].find("kept in memory only"), std::string::npos) << rig.messages[1];

  rig.Stb(1, 0, 4, true);
  EXPECT_EQ(rig.revertives.size(), 120u);
  size_t from = rig.revertives.size();
  rig.Stb(1, 0, 4, false);
  rig.Stb(1, 0, 6, true);
  rig.Stb(1, 0, 6, true);
  EXPECT_EQ(RevertivesFrom(rig, from),
            (std::vector<std::string>{"IR 001 005 '0'", "IR 001 007 '1'"}));

  rig.Engine().HandleCsiCommand("IW 1 'kept' 300 3");
  from = rig.revertives.size();
  rig.Engine().HandleCsiCommand("IP 1 5 7 4");
  rig.Engine().HandleCsiCommand("IP 1 300 300 4");
  EXPECT_EQ(RevertivesFrom(rig, from),
            (std::vector<std::string>{"IR 001 005 '0'", "IR 001 006 '0'", "IR 001 007 '1'",
                                      "IR 001 300 'kept'"}));
  EXPECT_EQ(CountMessages(rig, "!Error!"), 2) << "said once, not at every write";
}

// The installation's data folder is made when missing, one level only.
TEST(SlotTable, AMissingDataFolderIsMadeBeforeTheFileIsOpened) {
  EngineRig rig;
  std::string folder = MakeTestFolder("system") + "/data";
  std::string file = folder + "/dev_001.dat";
  rig.messages.clear();
  ASSERT_TRUE(rig.Engine().OpenSlotTable(file.c_str(), folder.c_str()));
  EXPECT_EQ(rig.messages, (std::vector<std::string>{"Data folder created : " + folder}));
  EXPECT_EQ(ReadNativeFile(file).size(), 4096u * 256u);
  EXPECT_EQ(rig.Engine().ProcessSlotUpdate(9, "on"), 1);

  // There already: nothing said, the values kept.
  rig.messages.clear();
  ASSERT_TRUE(rig.Engine().OpenSlotTable(file.c_str(), folder.c_str()));
  EXPECT_TRUE(rig.messages.empty());
  EXPECT_EQ(rig.Slot(9), "on");

  // Its parent missing: said, and the slots stay in memory.
  std::string deep = TestRoot() + "/no/such/system/data";
  rig.messages.clear();
  EXPECT_FALSE(rig.Engine().OpenSlotTable((deep + "/dev_001.dat").c_str(), deep.c_str()));
  EXPECT_EQ(CountMessages(rig, "Data folder " + deep + " cannot be created"), 1);
  EXPECT_EQ(CountMessages(rig, "cannot be opened"), 1);
}

#ifndef _WIN32
// A data file that opens but refuses writes: said once, naming the slot,
// file and error; changes only are published all the same.
TEST(SlotTable, AFailingWriteIsSaidOnceAndTheValuesStayInMemory) {
  EngineRig rig;
  rig.messages.clear();
  ASSERT_TRUE(rig.Engine().OpenSlotTable("/dev/full"));
  rig.Stb(1, 0, 4, true);
  EXPECT_EQ(rig.revertives.size(), 120u);
  size_t from = rig.revertives.size();
  rig.Stb(1, 0, 4, false);
  EXPECT_EQ(RevertivesFrom(rig, from), (std::vector<std::string>{"IR 001 005 '0'"}));
  ASSERT_EQ(CountMessages(rig, "!Error!"), 2);
  EXPECT_EQ(rig.messages[0],
            "!Error! - Slot 1 cannot be written to /dev/full: No space left on device");
  EXPECT_EQ(rig.Slot(5), "0");
}
#endif

}  // namespace
