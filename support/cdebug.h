// A named debug channel: every line is prefixed with "<name> -> " and goes to
// the debugger output (bit 0), to the owner as EV_DEBUG_TEXT (bit 1), or both.
#pragma once
#include <cstdint>

#include "support/ccallback.h"

class cdebug {
 public:
  enum { OUTPUT_DEBUGGER = 1, OUTPUT_OWNER = 2 };

  // The owner may be null and is not owned; a name longer than 127
  // characters is cut.
  cdebug(ccallback* owner, const char* name, uint32_t outputs);
  virtual ~cdebug();

  // printf-style; the prefix and text together are cut to 1023 characters.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Adds bit 0 when given; adds bit 1 when given and an owner is present.
  // Bits already set stay set.
  void SetOutputs(uint32_t outputs);

  uint32_t Outputs() const { return outputs_; }

 private:
  ccallback* owner_;
  char name_[128];
  uint32_t outputs_;
};
