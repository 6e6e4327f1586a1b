// The driver's window at the screen resolutions of today's displays, as the
// user sees it: under Wine at 96, 144 and 192 dpi (the prefix's LogPixels,
// one prefix per run), natively at the display's own. Each run is on an X
// server of the test's own, big enough for the largest window and shared
// with no other test's windows. Checked at each:
// - nothing is cut off: every text the program shows fits the control that
//   shows it, as the program measures it in its own font (its layout report),
//   and on the screenshot the counters' digits keep clear of their edges;
// - the layout keeps its proportions: the window and each control are the
//   96-dpi ones times the scale, the indicator strip on the screenshot too;
// - the logo fills its place at every scale.
// The screenshots stay in the build folder (the path is printed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/driverrig.h"
#include "tests/e2e/xwindow.h"

#ifndef ZV_ARTIFACT_DIR
#error "ZV_ARTIFACT_DIR must name the folder the screenshots are kept in"
#endif

namespace {

const int WAIT_MS = 30000;
// Where the window opens: room for the 192-dpi window (1204 pixels wide) on
// the test's own 1600 x 1200 screen.
const int WIN_X = 40, WIN_Y = 40;

// One line of the program's layout report.
struct Placed {
  std::string name, text;
  int width = 0, height = 0;          // the control (or status field)
  int textWidth = 0, textHeight = 0;  // its longest text in its font
  int endX = 0, endY = 0;             // where it ends in the client area
};

struct Layout {
  bool complete = false;
  int dpi = 0, clientWidth = 0, clientHeight = 0;
  std::map<std::string, Placed> controls;
  std::vector<Placed> fields;
};

// "layout control ID_NETTX size 96x24 text 88x23 end 384,60 "00000000""
Layout ParseLayout(const std::string& text) {
  Layout layout;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find("layout ");
    if (at == std::string::npos) continue;
    line = line.substr(at);
    char name[128] = "";
    Placed p;
    if (line == "layout end") {
      layout.complete = true;
    } else if (sscanf(line.c_str(), "layout dpi %d client %dx%d", &layout.dpi,
                      &layout.clientWidth, &layout.clientHeight) == 3) {
    } else if (sscanf(line.c_str(), "layout control %127s size %dx%d text %dx%d end %d,%d", name,
                      &p.width, &p.height, &p.textWidth, &p.textHeight, &p.endX, &p.endY) == 7) {
      p.name = name;
      const size_t quote = line.find('"');
      if (quote != std::string::npos) p.text = line.substr(quote + 1, line.size() - quote - 2);
      layout.controls[p.name] = p;
    } else if (sscanf(line.c_str(), "layout status %127s size %dx%d text %dx%d", name, &p.width,
                      &p.height, &p.textWidth, &p.textHeight) == 5) {
      p.name = std::string("status field ") + name;
      const size_t quote = line.find('"');
      if (quote != std::string::npos) p.text = line.substr(quote + 1, line.size() - quote - 2);
      layout.fields.push_back(p);
    }
  }
  return layout;
}

// The colour most pixels of the rectangle have (the background behind a
// text).
Rgb CommonColour(const ScreenImage& shot, int x0, int y0, int w, int h) {
  std::map<int, int> counts;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb c = shot.At(x, y);
      ++counts[(c.r << 16) | (c.g << 8) | c.b];
    }
  int best = 0, most = -1;
  for (const auto& kv : counts)
    if (kv.second > most) most = kv.second, best = kv.first;
  Rgb c;
  c.r = best >> 16, c.g = (best >> 8) & 255, c.b = best & 255;
  return c;
}

// Pixels of column x (rows y0 to y0+h) that are not `background`.
int InkInColumn(const ScreenImage& shot, int x, int y0, int h, const Rgb& background) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    if (shot.At(x, y) != background) ++n;
  return n;
}

// An X server of the test's own: the windows of other tests running beside
// it neither cover the driver's nor take its screenshots' pixels.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    const std::string xvfb = RunCommand("command -v Xvfb");
    if (xvfb.empty()) return;
    server_.reset(new ChildProcess({xvfb, "-displayfd", "1", "-screen", "0", "1600x1200x24",
                                    "-nolisten", "tcp", "-noreset"},
                                   {}, "/dev/null"));
    const int at = server_->WaitLineIf([](const std::string& l) { return !l.empty(); }, 15000);
    if (at < 0) return;
    name_ = ":" + server_->Lines()[at];
    // Everything this test starts from now on (the programs, xdotool, the
    // screenshots) goes to it.
    const char* old = getenv("DISPLAY");
    previous_ = old ? old : "";
    setenv("DISPLAY", name_.c_str(), 1);
  }
  ~PrivateDisplay() {
    if (name_.empty()) return;
    if (previous_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", previous_.c_str(), 1);
  }
  bool Ok() const { return !name_.empty(); }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_, previous_;
};

bool HaveXvfb() { return !RunCommand("command -v Xvfb").empty(); }

// What one run at one DPI gave.
struct DpiRun {
  Layout layout;
  bool drawn = false;  // the screenshot shows the window, found by its strip
  ScreenImage shot;
  int clientX = 0, clientY = 0;  // the client area's origin on the screen
};

// Starts the driver on a fresh rig at `dpi` (0: the display's own), waits
// until its window is drawn, and takes the layout report and a screenshot.
void RunAt(int dpi, DpiRun* run) {
  PrivateDisplay display;
  ASSERT_TRUE(display.Ok()) << "no X server of the test's own (Xvfb -displayfd)";
  DriverRig rig(dpi ? "dpi" + std::to_string(dpi) : "dpi");
#ifdef ZV_E2E_WINE
  // The screen's resolution as Windows' display settings keep it; the
  // wineserver hands it to every program started after.
  rig.SetRegistryDword("HKCU\\Control Panel\\Desktop", "LogPixels", dpi);
#endif
  rig.SetEnv("ZELVANOR_LAYOUT_REPORT", "1");
  rig.WriteDeviceIni(1, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(FreeTcpPort())}});
  rig.WriteWindowPosition(WIN_X, WIN_Y);
  ASSERT_TRUE(rig.StartStandin());
  std::string window;
  ASSERT_TRUE(rig.StartReadyDriver(1, &window));
  ASSERT_TRUE(WaitFor([&] { return ParseLayout(rig.DriverStderr(0)).complete; }, WAIT_MS))
      << "no layout report:\n"
      << rig.DriverStderr(0);
  run->layout = ParseLayout(rig.DriverStderr(0));
  const Layout& layout = run->layout;
  const WindowGeometry g = GetWindowGeometry(window);
  ASSERT_TRUE(g.ok);

  // Drawn once two screenshots in a row show the window alike (Wine paints
  // a new window piece by piece) and its indicator strip is there, red (the
  // mixer is away).
  const Rgb red = {255, 0, 0};
  const double scale = layout.dpi / 96.0;
  const int stripX = g.x + static_cast<int>(std::lround(152 * scale));
  const int stripWidth = static_cast<int>(std::lround(448 * scale));
  ScreenImage previous;
  int stripY = -1;
  // Not fatal: the report's figures are checked all the same.
  run->drawn = WaitFor(
      [&] {
        std::swap(run->shot, previous);
        if (!TakeScreenshot(rig.Dir() + "/shot.rgb", &run->shot)) return false;
        stripY = -1;
        for (int y = g.y; y < g.y + g.height && stripY < 0; ++y) {
          bool all = true;
          for (int i = 0; i < stripWidth && all; ++i) all = run->shot.At(stripX + i, y) == red;
          if (all) stripY = y;
        }
        if (stripY < 0) return false;
        // The message list below the strip gains a line at every retry of
        // the mixer connection: it is left out of the comparison.
        const int listTop = stripY + static_cast<int>(std::lround(4 * scale));
        const int listBottom = listTop + static_cast<int>(std::lround(152 * scale));
        for (int y = g.y; y < g.y + g.height; ++y)
          for (int x = g.x; x < g.x + g.width; ++x)
            if ((y < listTop || y >= listBottom || x < stripX) &&
                previous.At(x, y) != run->shot.At(x, y))
              return false;
        return true;
      },
      WAIT_MS);
  EXPECT_TRUE(run->drawn) << "no window with its strip where the layout puts it";
  run->clientX = g.x;
  run->clientY = stripY - static_cast<int>(std::lround(52 * scale));
  const std::string png = std::string(ZV_ARTIFACT_DIR) + "/window-" +
                          (dpi ? std::to_string(dpi) + "dpi" : "native") + ".png";
  RunCommand("mkdir -p '" ZV_ARTIFACT_DIR "'");
  SaveScreenshotPng(run->shot, png);
  printf("screenshot at %d dpi: %s\n", layout.dpi, png.c_str());
  // The program's report beside it, for a look at the figures.
  std::string report;
  std::istringstream lines(rig.DriverStderr(0));
  for (std::string line; std::getline(lines, line);)
    if (line.find("layout ") != std::string::npos) report += line + "\n";
  {
    std::ofstream out(png.substr(0, png.size() - 4) + "-layout.txt", std::ios::trunc);
    out << report;
  }
  printf("%s", report.c_str());

  rig.Command("close");
  EXPECT_EQ(rig.Driver(0).WaitExit(WAIT_MS), 0);
}

// Every text fits its control, every control lies inside the client area.
void ExpectNothingCutOff(const Layout& layout) {
  ASSERT_GE(layout.controls.size(), 14u);
  for (const auto& kv : layout.controls) {
    const Placed& c = kv.second;
    SCOPED_TRACE(c.name + " \"" + c.text + "\"");
    EXPECT_LE(c.endX, layout.clientWidth);
    EXPECT_LE(c.endY, layout.clientHeight);
    EXPECT_LE(c.textWidth, c.width) << "the text is wider than its control";
    // GTK's line height holds a pixel of spacing below the text.
    EXPECT_LE(c.textHeight, c.height + 1) << "the text is taller than its control";
  }
  ASSERT_EQ(layout.fields.size(), 2u);
  const Placed& connection = layout.fields[0];
  EXPECT_EQ(connection.text, "Status : Disconnected");
  EXPECT_LE(connection.textWidth, connection.width) << "the connection's field cuts its text";
  EXPECT_LE(connection.textHeight, connection.height + 1);
}

// On the screenshot: the strip is the layout's, scaled; the counters' digits
// keep clear of their edges; the logo fills its place.
void ExpectDrawnToScale(const DpiRun& run) {
  const Layout& layout = run.layout;
  const double scale = layout.dpi / 96.0;
  const ScreenImage& shot = run.shot;
  const int cx = run.clientX, cy = run.clientY;
  auto s = [&](int v) { return static_cast<int>(std::lround(v * scale)); };
  const Rgb red = {255, 0, 0};

  // The strip: from client x 152 to 600, from y 52, 4 high, scaled.
  int stripLeft = -1, stripRight = -1;
  const int row = cy + s(52);
  for (int x = cx; x < cx + layout.clientWidth; ++x)
    if (shot.At(x, row) == red) {
      if (stripLeft < 0) stripLeft = x;
      stripRight = x;
    }
  EXPECT_EQ(stripLeft - cx, s(152)) << "strip's left end";
  EXPECT_EQ(stripRight + 1 - stripLeft, s(448)) << "strip's length";
  int thickness = 0;
  for (int y = row; shot.At(stripLeft + 10, y) == red; ++y) ++thickness;
  EXPECT_EQ(thickness, s(4)) << "strip's thickness";

  // Each counter: ink inside, and where the program measured its text with
  // room to spare, none in its outermost columns (a text wider than its
  // control is cut at both ends there).
  for (const char* name : {"ID_NETTX", "ID_NETRX", "ID_DEVTX", "ID_DEVRX"}) {
    SCOPED_TRACE(name);
    auto it = layout.controls.find(name);
    ASSERT_NE(it, layout.controls.end());
    const Placed& c = it->second;
    const int x0 = cx + c.endX - c.width, y0 = cy + c.endY - c.height;
    const Rgb background = CommonColour(shot, x0, y0, c.width, c.height);
    int ink = 0;
    for (int x = x0; x < x0 + c.width; ++x) ink += InkInColumn(shot, x, y0, c.height, background);
    EXPECT_GE(ink, s(40)) << "no digits drawn";
    if (c.textWidth + 4 > c.width) continue;
    EXPECT_EQ(InkInColumn(shot, x0, y0, c.height, background), 0) << "cut at the left";
    EXPECT_EQ(InkInColumn(shot, x0 + c.width - 1, y0, c.height, background), 0)
        << "cut at the right";
  }

  // The logo: many colours over its whole place, up to its right and bottom
  // edges (a logo drawn for 96 dpi leaves the rest of a bigger place empty).
  std::set<int> colours;
  for (int y = 0; y < s(208); y += 2)
    for (int x = 0; x < s(144); x += 2) {
      const Rgb c = shot.At(cx + x, cy + y);
      colours.insert((c.r << 16) | (c.g << 8) | c.b);
    }
  EXPECT_GE(colours.size(), 16u);
  const Rgb shim = shot.At(cx + s(148), cy + s(100));
  int differ = 0;
  for (int y = 0; y < s(208); ++y)
    if (shot.At(cx + s(144) - 1, cy + y) != shim) ++differ;
  EXPECT_GE(differ, s(180)) << "the logo's right column looks like the shim beside it";
  // Its tally strip near the bottom: red at (16..52, 196..200), scaled.
  const Rgb lamp = shot.At(cx + s(30), cy + s(198));
  EXPECT_GT(lamp.r, 150);
  EXPECT_LT(lamp.g, 80);
}

class DpiE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb for a display of the test's own";
  }
};

#ifdef ZV_E2E_WINE
// Whether `actual` is `base` times `scale`, give or take the pixel that
// rounding may take or add.
bool Scaled(int actual, int base, double scale) {
  return std::abs(actual - base * scale) <= 1.0;
}

TEST_F(DpiE2e, At96144And192DpiNothingIsCutOffAndTheLayoutScales) {
  std::vector<DpiRun> runs(3);
  const int dpis[] = {96, 144, 192};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::to_string(dpis[i]) + " dpi");
    RunAt(dpis[i], &runs[i]);
    if (HasFatalFailure()) return;
    const Layout& layout = runs[i].layout;
    // The program knows the DPI it is drawn at (it declares itself aware
    // of it: Windows would otherwise stretch a 96-dpi window as a bitmap).
    EXPECT_EQ(layout.dpi, dpis[i]);
    ExpectNothingCutOff(layout);
    if (runs[i].drawn) ExpectDrawnToScale(runs[i]);
  }
  // Proportions: the window and every control are the 96-dpi ones scaled.
  const Layout& base = runs[0].layout;
  EXPECT_EQ(base.clientWidth, 602);
  EXPECT_EQ(base.clientHeight, 248);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(std::to_string(dpis[i]) + " dpi");
    const Layout& layout = runs[i].layout;
    const double scale = dpis[i] / 96.0;
    EXPECT_TRUE(Scaled(layout.clientWidth, base.clientWidth, scale)) << layout.clientWidth;
    EXPECT_TRUE(Scaled(layout.clientHeight, base.clientHeight, scale)) << layout.clientHeight;
    for (const auto& kv : base.controls) {
      SCOPED_TRACE(kv.first);
      auto it = layout.controls.find(kv.first);
      ASSERT_NE(it, layout.controls.end());
      const Placed &b = kv.second, &c = it->second;
      EXPECT_TRUE(Scaled(c.width, b.width, scale)) << c.width << " from " << b.width;
      EXPECT_TRUE(Scaled(c.height, b.height, scale)) << c.height << " from " << b.height;
      EXPECT_TRUE(Scaled(c.endX, b.endX, scale)) << c.endX << " from " << b.endX;
      EXPECT_TRUE(Scaled(c.endY, b.endY, scale)) << c.endY << " from " << b.endY;
    }
    // The status bar's fields hold a border of the system's own, which
    // does not grow with the DPI: they are held to their texts only.
  }
}
#else
// GTK's pixels do not depend on the DPI: the display's own shows the
// layout as it is, with nothing cut off.
TEST_F(DpiE2e, AtTheDisplaysDpiNothingIsCutOff) {
  DpiRun run;
  RunAt(0, &run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(run.layout.clientWidth, 602);
  EXPECT_EQ(run.layout.clientHeight, 248);
  ExpectNothingCutOff(run.layout);
  if (run.drawn) ExpectDrawnToScale(run);
}
#endif

}  // namespace
