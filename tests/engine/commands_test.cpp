// The numbers of polls, queries and info writes on an engine without a
// window: a device or slot number beyond int is dropped or held like any
// other number out of range, never wrapped onto a small valid one (wrapped,
// device 4294967297 would be device 1 and slot 4294967303 slot 7).
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
