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
//
// On Windows the root is made the same way (below the folder GetTempPath
// names); the variables matter there only to the tests themselves. WinSock
// is started there for the tests' own sockets.
#pragma once
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
// The Windows run time has neither; the tests switch variables with these
// (an empty value removes the variable there).
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#endif

// The temporary root of this process (native path).
const std::string& TestRoot();
// Removes the root now if this process made it. For programs that end with
// _exit, which skips the exit handlers; later calls do nothing.
void RemoveTestRoot();

// A fresh empty folder below TestRoot() (native path); a number is added to
// the name, so that no two calls give the same folder.
std::string MakeTestFolder(const char* name);

// Drive c: for tests that put their own files there. On Linux the tests name
// it "c:" and the port layer maps it into <prefix>/drive_c, the process's
// temporary prefix (or a FreshTestRoot's). On Windows that would be the real
// drive c:, so the tests use <prefix>\drive_c directly (made on first use,
// with its "windows" folder), with <prefix> from ZELVANOR_PREFIX as on Linux.
// The text the code under test is given for "c:" (no final separator).
std::string TestDriveC();
// The native folder it stands for, for direct checks (no final separator).
std::string TestDriveCNative();

// On Windows the installation's fixed files ("c:\\cvsystem.ini",
// "c:/Program Files/tavrine/install.sql", INI files of the Windows folder,
// the root of the current drive) are the real drive c:'s, so tests of code
// that reads or writes them skip there, unless ZV_TEST_SCRATCH_DRIVE_C=1 says
// that drive c: is a throwaway one (a Wine prefix made for the run): then
// TestDriveC() is "c:" itself and those tests run too, one program at a time
// as they share the drive (tests that expect the drive to hold nothing but
// what they made fail there). On Linux they always run: there drive c: is
// the temporary prefix.
bool MayUseFixedDriveC();
#define ZV_SKIP_WITHOUT_FIXED_DRIVE_C()                                         \
  if (!MayUseFixedDriveC())                                                     \
  GTEST_SKIP() << "the code uses fixed files on drive c:, which is the real one " \
                  "here (ZV_TEST_SCRATCH_DRIVE_C=1 allows it)"
// Creates every missing folder of a native path.
void MakeNativeFolders(const std::string& path);
// The whole content of a native file, "" when it cannot be read (*exists
// tells the two apart when given).
std::string ReadNativeFile(const std::string& path, bool* exists = nullptr);
// The same for a file written in text mode, its line ends read as "\n" (on
// Windows the run time writes each "\n" of such a file as "\r\n").
std::string ReadNativeTextFile(const std::string& path, bool* exists = nullptr);
// Makes bytes the whole content of a native file, creating its folders. A
// failure fails the running test.
void WriteNativeFile(const std::string& path, const std::string& bytes);
bool NativeExists(const std::string& path);

// Runs fn with standard error (where debugger output and traces go) sent to
// a file, and returns what was written. On Windows debugger output goes to
// the debugger, so it is copied to standard error while fn runs.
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
