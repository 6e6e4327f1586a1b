#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "support/processutil.h"
#include "tests/common/cwdguard.h"
#include "tests/common/testenv.h"

namespace {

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
  const std::string marker = folder + "/started marker";
  const std::string command = "/usr/bin/touch \"" + marker + "\"";
  EXPECT_EQ(LaunchProgram(command.c_str(), 5), 0);
  EXPECT_TRUE(WaitForFile(marker, 10000));
}

TEST(LaunchProgram, ReportsTheSystemError) {
  CwdGuard guard;
  testing::internal::CaptureStderr();
  EXPECT_EQ(LaunchProgram("/nonexistent/zv-no-such-program", 5), ENOENT);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Create process error 2"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_NE(LaunchProgram("", 5), 0);
  testing::internal::GetCapturedStderr();
}

TEST(ProgramWindowTitle, FromPathAndInstance) {
  struct Case {
    const char* path;
    int instance;
    bool found;
    const char* title;
  };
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
