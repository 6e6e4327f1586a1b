// The driver's windows seen from outside, as a user or a test robot sees them
// on the X display: geometry and title (xwininfo, xdotool), message boxes
// (found by their window type, closed with the Return key), and screenshots
// read back as RGB pixels (ImageMagick's import).
#pragma once
#include <string>
#include <vector>

struct WindowGeometry {
  bool ok = false;
  int x = 0, y = 0;  // absolute upper-left corner on the screen
  int width = 0, height = 0;
};

WindowGeometry GetWindowGeometry(const std::string& windowId);
std::string GetWindowTitle(const std::string& windowId);

// A visible dialog window (_NET_WM_WINDOW_TYPE_DIALOG) of process `pid`, or
// "" when none shows within timeoutMs.
std::string WaitDialogOf(int pid, int timeoutMs);
// Focuses the dialog and presses Return (once; the caller checks whether the
// dialog went).
void PressReturnOn(const std::string& windowId);

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct ScreenImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3 bytes, row by row
  Rgb At(int x, int y) const;      // black outside the image
};

// Takes a screenshot of the whole screen; `scratch` is a file name to use.
bool TakeScreenshot(const std::string& scratch, ScreenImage* image);
// Writes the image as PNG (for a failing test's record).
void SaveScreenshotPng(const ScreenImage& image, const std::string& path);
