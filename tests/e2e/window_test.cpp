// The driver's window and message boxes checked from outside, as the user
// sees them on the display: title, position and size, a screenshot whose
// control rectangles match the layout and whose indicator bar turns from red
// to green when the mixer comes up; the start-up message boxes closed with
// the Return key, each ending the program (status 2 for a wrong command
// line, else 0); and --version and --help, answered without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/driverinfo.h"
#include "tests/e2e/driverrig.h"
#include "tests/e2e/xwindow.h"

namespace {

const int WAIT_MS = 30000;

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is unset): run under xvfb-run";
  }
};

const Rgb RED = {255, 0, 0};
const Rgb GREEN = {0, 255, 0};

// Rows of the indicator strip: where 448 pixels from x in a row all have
// `colour`. Returns the first such row between y0 and y1, or -1.
int FindStripRow(const ScreenImage& shot, int x, int y0, int y1, const Rgb& colour) {
  for (int y = y0; y < y1; ++y) {
    bool all = true;
    for (int i = 0; i < 448 && all; ++i) all = shot.At(x + i, y) == colour;
    if (all) return y;
  }
  return -1;
}

// Whether two screenshots show the same pixels inside the window's area.
// The window's area alike in both shots, but for the rectangle `skipped`
// (x, y, width, height on the screen), which may differ.
bool SameArea(const ScreenImage& a, const ScreenImage& b, const WindowGeometry& g,
              const int skipped[4]) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = g.y; y < g.y + g.height; ++y)
    for (int x = g.x; x < g.x + g.width; ++x) {
      const bool inside = x >= skipped[0] && x < skipped[0] + skipped[2] && y >= skipped[1] &&
                          y < skipped[1] + skipped[3];
      if (!inside && a.At(x, y) != b.At(x, y)) return false;
    }
  return true;
}

bool RowIs(const ScreenImage& shot, int x, int y, int width, const Rgb& colour) {
  for (int i = 0; i < width; ++i)
    if (shot.At(x + i, y) != colour) return false;
  return true;
}

// Where the window sits, away from the other tests' windows (they open at the
// default position 150,100) and from the centred message boxes.
const int WIN_X = 660, WIN_Y = 650;

TEST_F(WindowE2e, MainWindowTitlePositionAndLayoutFromOutside) {
  DriverRig rig("window");
  int port = FreeTcpPort();
  rig.WriteDeviceIni(7, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(port)}});
  rig.WriteWindowPosition(WIN_X, WIN_Y);
  ASSERT_TRUE(rig.StartStandin({"--workstation", "4"}));
  std::string window;
  ASSERT_TRUE(rig.StartReadyDriver(7, &window));

  EXPECT_EQ(GetWindowTitle(window),
            "zelvanor : V1.0.5.0 : WS 0 : DEV 7 : IP 127.0.0.1," + std::to_string(port) + " : TxRx");
  WindowGeometry g = GetWindowGeometry(window);
  ASSERT_TRUE(g.ok);
  // The stored position is where the window opens (no window manager moves
  // it under Xvfb); the client area is 602 x 248 below the menu bar, with the
  // status bar below it.
#ifdef ZV_E2E_WINE
  // Windows places the outer frame there; without a window manager Wine
  // shows the frame's inside only, so the X window starts a border's width
  // to the right and a caption's height lower.
  EXPECT_GE(g.x, WIN_X);
  EXPECT_LE(g.x, WIN_X + 12);
  EXPECT_GE(g.y, WIN_Y);
  EXPECT_LE(g.y, WIN_Y + 40);
#else
  EXPECT_EQ(g.x, WIN_X);
  EXPECT_EQ(g.y, WIN_Y);
#endif
  EXPECT_EQ(g.width, 602);
  EXPECT_GE(g.height, 248 + 30);
  EXPECT_LE(g.height, 248 + 90);

  // Not connected: the strip is red. It locates the client area: its left
  // end is at client x 152, its top at client y 52.
  // The window counts as drawn once two screenshots in a row show it alike
  // (but for its message list): some systems (Wine among them) paint a new
  // window piece by piece.
  ScreenImage shot, previous;
  int stripY = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::swap(shot, previous);
        if (!TakeScreenshot(rig.Dir() + "/shot.rgb", &shot)) return false;
        stripY = FindStripRow(shot, g.x + 152, g.y, g.y + g.height, RED);
        if (stripY < 0) return false;
        // The message list below the strip gains a line at every retry of
        // the mixer connection (10 s): on a loaded machine two shots may
        // take longer than that, so the list is left out of the comparison
        // and need only show its newest line selected.
        const int list[4] = {g.x + 152, stripY + 4, 448, 152};
        const Rgb listColour = shot.At(g.x + 153, stripY + 5);
        int selected = 0;
        for (int y = list[1]; y < list[1] + list[3]; ++y)
          if (shot.At(g.x + 450, y) != listColour) ++selected;
        return selected >= 10 && SameArea(shot, previous, g, list);
      },
      WAIT_MS));
  const int cx = g.x, cy = stripY - 52;
  SaveScreenshotPng(shot, rig.Dir() + "/window.png");
  int menuBar = cy - g.y, statusBar = g.y + g.height - (cy + 248);
  EXPECT_GE(menuBar, 15) << "client origin " << cx << "," << cy;
  EXPECT_LE(menuBar, 45);
  EXPECT_GE(statusBar, 15);
  EXPECT_LE(statusBar, 45);

  // The strip is exactly 448 x 4 at client (152, 52).
  for (int y = 52; y < 56; ++y) EXPECT_TRUE(RowIs(shot, cx + 152, cy + y, 448, RED)) << y;
  EXPECT_NE(shot.At(cx + 151, cy + 53), RED);
  EXPECT_NE(shot.At(cx + 600, cy + 53), RED);
  EXPECT_FALSE(RowIs(shot, cx + 152, cy + 51, 448, RED));
  EXPECT_FALSE(RowIs(shot, cx + 152, cy + 56, 448, RED));

  // The shim (client 144..151 x 0..207) is one flat colour, the window
  // colour, which the list box (client 152, 56, 448 x 152) shares; below the
  // list box lies the frame's own background.
  const Rgb window_colour = shot.At(cx + 147, cy + 100);
  for (int y = 0; y < 208; y += 7)
    for (int x = 144; x < 152; ++x)
      EXPECT_EQ(shot.At(cx + x, cy + y), window_colour) << "shim at " << x << "," << y;
  EXPECT_EQ(shot.At(cx + 153, cy + 57), window_colour);
  EXPECT_NE(shot.At(cx + 450, cy + 215), window_colour);
  EXPECT_NE(shot.At(cx + 147, cy + 215), window_colour);
  // The newest line of the list is selected: a band of rows right of the
  // texts in another colour than the window's.
  int selectedRows = 0;
  for (int y = 56; y < 208; ++y)
    if (shot.At(cx + 450, cy + y) != window_colour) ++selectedRows;
  EXPECT_GE(selectedRows, 10) << "no selected line in the list box";
  EXPECT_LE(selectedRows, 40) << "more than one line looks selected";

  // The logo fills 144 x 208 at the client origin: many colours inside, and
  // its edge columns and rows differ from the shim beside it and from the
  // frame below it.
  std::set<int> colours;
  for (int y = 0; y < 208; y += 2)
    for (int x = 0; x < 144; x += 2) {
      Rgb c = shot.At(cx + x, cy + y);
      colours.insert((c.r << 16) | (c.g << 8) | c.b);
    }
  EXPECT_GE(colours.size(), 16u);
  int differ = 0;
  for (int y = 0; y < 208; ++y)
    if (shot.At(cx + 143, cy + y) != window_colour) ++differ;
  EXPECT_GE(differ, 180) << "the logo's right column looks like the shim";
  const Rgb below = shot.At(cx + 70, cy + 230);
  differ = 0;
  for (int x = 0; x < 144; ++x)
    if (shot.At(cx + x, cy + 207) != below) ++differ;
  EXPECT_GE(differ, 100) << "the logo's bottom row looks like the frame below it";

  // The two group boxes (client 160,0 and 384,0, 208 x 48) hold text: the
  // counters are drawn there, not in the gap between them.
  auto inkIn = [&](int x0, int y0, int w, int h) {
    Rgb bg = shot.At(cx + x0 + w / 2, cy + y0 + h - 1);
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (shot.At(cx + x, cy + y) != bg) ++n;
    return n;
  };
  EXPECT_GE(inkIn(192, 24, 64, 16), 20) << "BNCS Tx counter";
  EXPECT_GE(inkIn(520, 24, 64, 16), 20) << "Kahuna Rx counter";
  EXPECT_EQ(inkIn(369, 10, 14, 30), 0) << "something between the group boxes";

  // The mixer comes up: within one reconnection period the strip turns green.
  ASSERT_TRUE(rig.StartMixer(port));
  ASSERT_TRUE(WaitFor(
      [&] {
        return TakeScreenshot(rig.Dir() + "/shot.rgb", &shot) &&
               RowIs(shot, cx + 152, cy + 52, 448, GREEN) &&
               RowIs(shot, cx + 152, cy + 55, 448, GREEN);
      },
      40000))
      << "the indicator did not turn green";
  // And red again when the mixer goes away.
  rig.StopMixer();
  ASSERT_TRUE(WaitFor(
      [&] {
        return TakeScreenshot(rig.Dir() + "/shot.rgb", &shot) &&
               RowIs(shot, cx + 152, cy + 53, 448, RED);
      },
      WAIT_MS))
      << "the indicator did not turn red";
  if (HasFailure()) SaveScreenshotPng(shot, rig.Dir() + "/last.png");

  rig.Command("close");
  EXPECT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
  // The position was stored again on the way out.
  std::string store = rig.StoredWindowPosition();
  EXPECT_NE(store.find("ScreenPosX=660"), std::string::npos) << store;
}

// Presses Return on the driver's message box until it goes; returns the
// driver's exit status.
int CloseMessageBox(DriverRig& rig, int index) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string dialog = WaitDialogOf(rig.Driver(index).Pid(), WAIT_MS);
    if (dialog.empty()) break;
    PressReturnOn(dialog);
    int status = rig.Driver(index).WaitExit(5000);
    if (status >= 0) return status;
  }
  return rig.Driver(index).WaitExit(1000);
}

// A wrong command line: whatever started the driver (a script, a service
// manager) hears it from the status as well.
TEST_F(WindowE2e, DeviceNumberMessageBoxEndsWithStatusTwo) {
  const std::vector<std::vector<std::string>> badArguments = {
      {}, {"0"}, {"1000"}, {"-3"}, {"abc"}, {"--verbose"}};
  for (const auto& args : badArguments) {
    DriverRig rig("devbox");
    int index = rig.StartDriver(args);
    EXPECT_EQ(CloseMessageBox(rig, index), 2) << (args.empty() ? "(no argument)" : args[0]);
    // Nothing of the start-up ran: no INI file was written.
    EXPECT_FALSE(FileExists(rig.DriveC("cvsystem.ini")));
    EXPECT_EQ(rig.StoredWindowPosition(), "");
  }

  // "12abc" reads as device 12.
  DriverRig rig("dev12");
  ASSERT_TRUE(rig.StartStandin());
  int index = rig.StartDriver({"12abc"});
  ASSERT_FALSE(rig.WaitMainWindow(index, 12).empty());
  std::vector<std::string> registered = rig.StandinLines("2184 ");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_NE(registered[0].find("device=12 bit15"), std::string::npos) << registered[0];
  rig.Command("close");
  EXPECT_EQ(rig.Driver(index).WaitExit(WAIT_MS), 0);
}

// Answered on standard output before any window or message box, and
// before anything of the start-up: no INI file is written.
TEST_F(WindowE2e, VersionAndHelpAreAnsweredWithoutAWindow) {
  const struct Case {
    const char* option;
    const char* line;  // the first line of standard output
  } cases[] = {
      {"--version", "zelvanor " DRIVER_VERSION},
      {"--help", "Usage: zelvanor <device number>"},
      {"-h", "Usage: zelvanor <device number>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    DriverRig rig("options");
    int index = rig.StartDriver({c.option});
    EXPECT_EQ(rig.Driver(index).WaitLine("", WAIT_MS), 0);
    EXPECT_EQ(rig.Driver(index).WaitExit(WAIT_MS), 0);
    const std::vector<std::string> lines = rig.Driver(index).Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, strlen(c.line)), c.line);
    EXPECT_FALSE(FileExists(rig.DriveC("cvsystem.ini")));
  }
}

// One driver per device on a workstation: a second one for the same device
// says so in a box and on standard error, and ends with status 3 before it
// touches anything; the first one runs on and answers.
TEST_F(WindowE2e, ASecondDriverForADeviceSaysSoAndEndsWithStatusThree) {
  DriverRig rig("twice");
  ASSERT_TRUE(rig.StartStandin());
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(FreeTcpPort())}});
  ASSERT_TRUE(rig.StartReadyDriver(1));
  const int second = rig.StartDriver({"1"});
  EXPECT_EQ(CloseMessageBox(rig, second), 3);
  EXPECT_NE(rig.DriverStderr(second).find(
                "a driver for device 1 is already running on this workstation; this one exits"),
            std::string::npos)
      << rig.DriverStderr(second);
  // Registered once, by the first.
  EXPECT_EQ(rig.StandinLines("2184 ").size(), 1u);
  const int from = rig.Command("IW 1 'still here' 300 3");
  const std::vector<std::string> answers = rig.Answers(from);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("IR 001 300 'still here'"), std::string::npos) << answers[0];
  rig.Command("close");
  EXPECT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
}

TEST_F(WindowE2e, NoCsiClientMessageBoxShutsDownWithStatusZero) {
  DriverRig rig("nocsi");
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(FreeTcpPort())}});
  int index = rig.StartDriver({"1"});
  EXPECT_EQ(CloseMessageBox(rig, index), 0);
  // Start-up got as far as the CSI client (the settings were read and
  // written back), and the way out stored the window position.
  std::string dev = ReadWholeFile(rig.DriveC("windows/DEV_001.INI"));
  EXPECT_NE(dev.find("EnableMEbanks=0"), std::string::npos) << dev;
  std::string store = rig.StoredWindowPosition();
  EXPECT_NE(store.find("ScreenPosX="), std::string::npos) << store;
}

}  // namespace
