// Command texts of the CSI client (polls, queries, info writes) as they
// arrive unwrapped: the command parser and the tally engine's handling of
// them, down to the slot table and the revertives (fuzz/commandflow.h).
//
// Input: the text; a NUL inside ends it, as it ends the unwrapped text.
#include <cstdint>
#include <string>

#include "fuzz/commandflow.h"
#include "fuzz/fuzzenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunCommandText(text.c_str());
  return 0;
}
