// The environment every test process shares. Linking zv_testenv gives the
// process a temporary root of its own, made while the program loads (before
// anything uses the port layer) and removed when the process that made it
// exits:
//   ZELVANOR_PREFIX = <root>/prefix   ZELVANOR_BUS = <root>/bus
//   HOME = <root>/home                XDG_CONFIG_HOME = <root>/home/.config
// CC_ROOT, CC_SYSTEM, XDG_DATA_HOME and XDG_RUNTIME_DIR are cleared, so that
// no test reaches the user's real installation, data or runtime folders.
//
// A process that a test starts again from its own program (the child of a
// death test in the "threadsafe" style) keeps its parent's root, so that the
// parent can look at what it left there, but listens on a bus of its own:
// the parent waits for it and serves nothing meanwhile.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The temporary root of this process (native path).
const std::string& TestRoot();
// Removes the root now if this process made it. For programs that end with
// _exit, which skips the exit handlers; later calls do nothing.
void RemoveTestRoot();

// A fresh empty folder below TestRoot() (native path); a number is added to
// the name, so that no two calls give the same folder.
std::string MakeTestFolder(const char* name);
// Creates every missing folder of a native path.
void MakeNativeFolders(const std::string& path);
// The whole content of a native file, "" when it cannot be read (*exists
// tells the two apart when given).
std::string ReadNativeFile(const std::string& path, bool* exists = nullptr);
// Makes bytes the whole content of a native file, creating its folders. A
// failure fails the running test.
void WriteNativeFile(const std::string& path, const std::string& bytes);
bool NativeExists(const std::string& path);

// Runs fn with standard error (where debugger output and traces go) sent to
// a file, and returns what was written.
std::string CaptureStderr(const std::function<void()>& fn);
// The same, split into lines without their line ends (a last line without
// one counts as well).
std::vector<std::string> CaptureStderrLines(const std::function<void()>& fn);

// Every file that includes this header makes sure the environment is set up
// before its own start-up code runs; it also keeps the linker from dropping
// the environment from a program that uses none of the functions above.
namespace testenv_detail {
bool EnvironmentReady();
}
namespace {
[[maybe_unused]] const bool g_testEnvironmentReady = testenv_detail::EnvironmentReady();
}
