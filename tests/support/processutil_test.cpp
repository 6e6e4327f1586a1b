/*
 * Tests starting a program and forming a program's window title. LaunchProgram is checked once
 * with a command that leaves a marker file, which the test polls for. It is checked again with a
 * missing program, whose system error code must be returned and written to stderr.
 * ProgramWindowTitle is checked against a table of paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "support/extra/processutil.h"
#include "tests/common/cwdguard.h"
#include "tests/common/testenv.h"

#ifdef _WIN32
#include "platform/win/winheaders.h"
#endif

namespace {

// Polls every 10 ms until the deadline and checks once more after it, so a file made in the last
// interval still counts.
bool WaitForFile(const std::string& path, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (NativeExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return NativeExists(path);
}

TEST(LaunchProgram, StartsTheProgramWithItsArguments) {
  CwdGuard guard;
  const std::string folder = MakeTestFolder("launch");
  // The space in the name forces the command to quote the path, so the marker only appears if the
  // quoted argument reached the program whole.
  const std::string marker = folder + "/started marker";
#ifdef _WIN32
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof(system)), 0u);
  const std::string command =
      std::string(system) + "\\cmd.exe /c echo started> \"" + marker + "\"";
#else
  const std::string command = "/usr/bin/touch \"" + marker + "\"";
#endif
  EXPECT_EQ(LaunchProgram(command.c_str(), 5), 0);
  EXPECT_TRUE(WaitForFile(marker, 10000));
}

TEST(LaunchProgram, ReportsTheSystemError) {
  CwdGuard guard;
#ifdef _WIN32
  const std::string missing = MakeTestFolder("launch") + "\\zv-no-such-program.exe";
  const int notFound = ERROR_FILE_NOT_FOUND;
#else
  const std::string missing = "/nonexistent/zv-no-such-program";
  const int notFound = ENOENT;
#endif
  int result = 0;
  std::string err = CaptureStderr([&] { result = LaunchProgram(missing.c_str(), 5); });
  EXPECT_EQ(result, notFound);
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2, so one message text fits both platforms.
  EXPECT_NE(err.find("Create process error 2"), std::string::npos) << err;
  CaptureStderr([&] { result = LaunchProgram("", 5); });
  EXPECT_NE(result, 0);
}

TEST(ProgramWindowTitle, FromPathAndInstance) {
  struct Case {
    const char* path;
    int instance;
    bool found;
    const char* title;
  };
  // The title is the base name after the last backslash, without extension, upper-cased and cut or
  // padded with '_' to eight characters. A dot and the instance in three digits follow. Paths
  // without a backslash give no title.
  const Case cases[] = {
      {"c:\\apps\\relay.exe", 7, true, "RELAY___.007"},
      {"c:\\apps\\longprogramname.exe", 12, true, "LONGPROG.012"},
      {"c:\\apps\\x", 0, true, "X_______.000"},
      {"c:/apps/relay.exe", 7, false, ""},
      {"relay.exe", 7, false, ""},
  };
  for (const Case& c : cases) {
    char title[32] = "";
    EXPECT_EQ(ProgramWindowTitle(c.path, c.instance, title, sizeof(title)), c.found) << c.path;
    if (c.found) {
      EXPECT_STREQ(title, c.title) << c.path;
    }
  }
  EXPECT_FALSE(RaiseProgramWindow("relay.exe", 1));
  EXPECT_FALSE(CloseProgramWindow("relay.exe", 1));
}

}  // namespace
