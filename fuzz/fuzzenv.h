// The environment every fuzz target runs in: a temporary root of its own,
// made while the program loads (before anything asks the port layer for its
// prefix) and removed when the program ends normally:
//   ZELVANOR_PREFIX = <root>/prefix   ZELVANOR_BUS = <root>/bus
//   HOME = <root>/home                XDG_CONFIG_HOME = <root>/home/.config
// CC_ROOT, CC_SYSTEM, XDG_DATA_HOME and XDG_RUNTIME_DIR are cleared, so that
// no input reaches the user's installation or the bus of running programs.
// The root is made below $TMPDIR, else /dev/shm (files that are written on
// every input cost less there), else /tmp.
//
// Trace lines go to standard output, which the fuzz script closes, so that
// libFuzzer's own reports on standard error stay readable.
#pragma once
#include <string>

// The temporary root (native path); made on first use.
const std::string& FuzzRoot();
// A native path below the root.
std::string FuzzPath(const char* name);

namespace fuzzenv_detail {
bool EnvironmentReady();
}
namespace {
[[maybe_unused]] const bool g_fuzzEnvironmentReady = fuzzenv_detail::EnvironmentReady();
}
