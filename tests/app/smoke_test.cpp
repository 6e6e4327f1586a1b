// First end-to-end checks of the driver as a real process under the X
// server of the test run (CI wraps ctest in xvfb-run): the mixer simulator,
// the CSI client stand-in and zelvanor on a temporary prefix, bus and HOME.
// Every wait has a time limit; nothing waits a fixed time.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/childprocess.h"

namespace {

class DriverSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    root_ = MakeTempDir("zv-app-smoke");
    env_ = {{"ZELVANOR_PREFIX", root_ + "/prefix"},
            {"ZELVANOR_BUS", root_ + "/bus"},
            {"HOME", root_ + "/home"},
            {"XDG_CONFIG_HOME", root_ + "/home/.config"},
            {"XDG_RUNTIME_DIR", root_ + "/run"}};
    RunCommand("mkdir -p '" + root_ + "/prefix/drive_c/windows' '" + root_ + "/bus' '" + root_ +
               "/home' '" + root_ + "/run' && chmod 700 '" + root_ + "/bus' '" + root_ + "/run'");
  }
  void TearDown() override {
    // What the driver said (a sanitizer's report among it) explains a
    // status other than the one expected.
    if (HasFailure() && driver_) {
      std::string err = RunCommand("tail -c 3000 '" + root_ + "/driver.err'");
      fprintf(stderr, "---- driver standard error (end) ----\n%s\n", err.c_str());
    }
    driver_.reset();
    standin_.reset();
    sim_.reset();
    if (!root_.empty()) RunCommand("rm -rf '" + root_ + "'");
  }

  void WriteDeviceFile(int device, int port) {
    char name[64];
    snprintf(name, sizeof name, "/prefix/drive_c/windows/DEV_%03d.INI", device);
    std::ofstream out(root_ + name);
    out << "[zelvanor]\r\nIP_Address=127.0.0.1\r\nIP_Port=" << port << "\r\n";
  }

  void StartDriver(const std::string& argument) {
    driver_.reset(new ChildProcess({ZELVANOR_PATH, argument}, env_, root_ + "/driver.err"));
    ASSERT_TRUE(driver_->Started());
  }

  // The program's visible dialog window (a message box), "" when none.
  std::string FindDialog() {
    std::string ids = RunCommand("xdotool search --onlyvisible --pid " +
                                 std::to_string(driver_->Pid()) + " 2>/dev/null");
    std::istringstream lines(ids);
    std::string id;
    while (std::getline(lines, id)) {
      std::string type = RunCommand("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null");
      if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) return id;
    }
    return "";
  }

  // Presses Return on the program's message box until the program has ended;
  // returns its exit status (-1 when it did not end). The focus and the key
  // are two requests to the display that every test shares, and a key that
  // lands while another program on it holds the focus is lost: waiting for the
  // end after a single key would then wait for something that never comes.
  int CloseMessageBoxAndWaitExit() {
    std::string dialog;
    EXPECT_TRUE(WaitFor([&] { return !(dialog = FindDialog()).empty(); }, 60000))
        << "no message box";
    for (int attempt = 0; attempt < 5 && !dialog.empty(); ++attempt) {
      RunCommand("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
      int status = driver_->WaitExit(20000);
      if (status >= 0) return status;
      dialog = FindDialog();
    }
    return driver_->WaitExit(1000);
  }

  std::string StoredPosition() {
    std::ifstream in(root_ + "/home/.zelvanor");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string root_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<ChildProcess> sim_, standin_, driver_;
};

TEST_F(DriverSmoke, BadDeviceNumberShowsTheMessageBoxAndEndsWithStatusTwo) {
  // Wrapped, 4294967303 would be device 7 and go on to look for a CSI client
  // (whose message box ends in a shutdown that stores the position).
  for (const char* argument : {"abc", "4294967303"}) {
    SCOPED_TRACE(argument);
    StartDriver(argument);
    EXPECT_EQ(CloseMessageBoxAndWaitExit(), 2);
    EXPECT_EQ(StoredPosition(), "");
  }
}

TEST_F(DriverSmoke, NoCsiClientShowsTheMessageBoxAndShutsDown) {
  StartDriver("7");
  EXPECT_EQ(CloseMessageBoxAndWaitExit(), 0);
  // Shutdown saved the window position.
  EXPECT_NE(StoredPosition().find("ScreenPosX=150"), std::string::npos);
}

TEST_F(DriverSmoke, PublishesTallyAnswersPollsAndClosesOnOrder) {
  int port = FreeTcpPort();
  WriteDeviceFile(7, port);
  sim_.reset(new ChildProcess({MIXER_SIM_PATH, "--port", std::to_string(port), "--local",
                               "--script", "-", "--keep"},
                              env_, root_ + "/sim.err"));
  ASSERT_GE(sim_->WaitLine("listening on port", 60000), 0);
  standin_.reset(new ChildProcess({CSI_STANDIN_PATH, "-w", "4"}, env_, root_ + "/standin.err"));
  ASSERT_GE(standin_->WaitLine("ready", 60000), 0);

  StartDriver("7");
  ASSERT_GE(standin_->WaitLine("2184", 60000), 0) << "the driver did not register";
  ASSERT_GE(sim_->WaitLine("client connected", 60000), 0);
  int from = standin_->LineCount();
  sim_->Send("stb class=1 source=4 on");
  // The first message publishes all 120 source slots.
  ASSERT_TRUE(standin_->WaitCount("IR 007 ", 120, 60000, from));
  EXPECT_GE(standin_->WaitLine("2187 param=0 IR 007 005 '1'", 1000, from), 0);
  EXPECT_GE(standin_->WaitLine("2187 param=0 IR 007 120 '0'", 1000, from), 0);

  from = standin_->LineCount();
  sim_->Send("stb class=1 source=4 off");
  ASSERT_GE(standin_->WaitLine("IR 007 005 '0'", 60000, from), 0);
  EXPECT_EQ(standin_->CountLines("IR 007 ", from), 1);

  from = standin_->LineCount();
  standin_->Send("IP 7 4 5 9");
  ASSERT_TRUE(standin_->WaitCount("IR 007 00", 2, 60000, from));
  EXPECT_GE(standin_->WaitLine("IR 007 004 '0'", 1000, from), 0);
  EXPECT_GE(standin_->WaitLine("IR 007 005 '0'", 1000, from), 0);

  standin_->Send("close");
  EXPECT_EQ(driver_->WaitExit(30000), 0);
  EXPECT_GE(standin_->WaitLine("2186", 5000), 0) << "the driver did not deregister";
  EXPECT_NE(StoredPosition().find("ScreenPosY=100"), std::string::npos);
}

TEST_F(DriverSmoke, AStopSignalLeavesLikeAClosedWindow) {
  standin_.reset(new ChildProcess({CSI_STANDIN_PATH}, env_, root_ + "/standin.err"));
  ASSERT_GE(standin_->WaitLine("ready", 60000), 0);
  StartDriver("11");
  ASSERT_GE(standin_->WaitLine("2184", 60000), 0);
  driver_->Signal(SIGTERM);
  EXPECT_EQ(driver_->WaitExit(30000), 0);
  EXPECT_GE(standin_->WaitLine("2186", 5000), 0) << "the driver did not deregister";
  EXPECT_NE(StoredPosition().find("ScreenPosX=150"), std::string::npos);
}

TEST_F(DriverSmoke, TheWindowPositionSurvivesARestart) {
  standin_.reset(new ChildProcess({CSI_STANDIN_PATH}, env_, root_ + "/standin.err"));
  ASSERT_GE(standin_->WaitLine("ready", 60000), 0);
  const std::string title = "^zelvanor : V1\\.0\\.5\\.0 : WS 0 : DEV 9 : IP 0\\.0\\.0\\.0,50009 : TxRx$";

  StartDriver("9");
  std::string window = RunCommand("timeout 30 xdotool search --sync --onlyvisible --name '" +
                                  title + "' | head -1");
  ASSERT_FALSE(window.empty());
  std::string geometry = RunCommand("xdotool getwindowgeometry " + window);
  EXPECT_NE(geometry.find("Position: 150,100"), std::string::npos) << geometry;
  RunCommand("xdotool windowmove --sync " + window + " 400 300");
  ASSERT_TRUE(WaitFor([&] {
    return RunCommand("xdotool getwindowgeometry " + window).find("Position: 400,300") !=
           std::string::npos;
  }, 60000));
  int from = standin_->LineCount();
  standin_->Send("close");
  EXPECT_EQ(driver_->WaitExit(30000), 0);
  EXPECT_NE(StoredPosition().find("ScreenPosX=400"), std::string::npos) << StoredPosition();
  EXPECT_NE(StoredPosition().find("ScreenPosY=300"), std::string::npos) << StoredPosition();
  ASSERT_GE(standin_->WaitLine("2186", 5000, from), 0);

  StartDriver("9");
  window = RunCommand("timeout 30 xdotool search --sync --onlyvisible --name '" + title +
                      "' | head -1");
  ASSERT_FALSE(window.empty());
  geometry = RunCommand("xdotool getwindowgeometry " + window);
  EXPECT_NE(geometry.find("Position: 400,300"), std::string::npos) << geometry;
  standin_->Send("close");
  EXPECT_EQ(driver_->WaitExit(30000), 0);
}

}  // namespace
