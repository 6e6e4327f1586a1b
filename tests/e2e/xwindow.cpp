#include "tests/e2e/xwindow.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/childprocess.h"

namespace {

int FieldAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return atoi(text.c_str() + at + label.size());
}

bool IsWindowId(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

WindowGeometry GetWindowGeometry(const std::string& windowId) {
  WindowGeometry g;
  if (!IsWindowId(windowId)) return g;
  int status = 0;
  std::string out = RunCommand("xwininfo -id " + windowId + " 2>/dev/null", &status);
  if (status != 0) return g;
  g.x = FieldAfter(out, "Absolute upper-left X:");
  g.y = FieldAfter(out, "Absolute upper-left Y:");
  g.width = FieldAfter(out, "Width:");
  g.height = FieldAfter(out, "Height:");
  g.ok = g.width > 0 && g.height > 0;
  return g;
}

std::string GetWindowTitle(const std::string& windowId) {
  if (!IsWindowId(windowId)) return "";
  return RunCommand("xdotool getwindowname " + windowId + " 2>/dev/null");
}

std::string WaitDialogOf(int pid, int timeoutMs) {
  std::string found;
  WaitFor(
      [&] {
        std::string ids = RunCommand("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                     " 2>/dev/null");
        std::stringstream in(ids);
        std::string id;
        while (std::getline(in, id)) {
          if (!IsWindowId(id)) continue;
#ifdef ZV_E2E_WINE
          // Wine shows message boxes as ordinary windows with their caption
          // as title; the driver's only other visible window is the main one.
          std::string title = GetWindowTitle(id);
          if (!title.empty() && title.rfind("zelvanor : ", 0) != 0) {
#else
          std::string type = RunCommand("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null");
          if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) {
#endif
            found = id;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

void PressReturnOn(const std::string& windowId) {
  if (!IsWindowId(windowId)) return;
  // GTK ignores synthetic key events sent to a window; the key has to go
  // through the focus, so the dialog gets it first.
  RunCommand("xdotool windowfocus --sync " + windowId + " 2>/dev/null; xdotool key Return 2>/dev/null");
}

Rgb ScreenImage::At(int x, int y) const {
  Rgb c;
  if (x < 0 || y < 0 || x >= width || y >= height) return c;
  size_t i = (static_cast<size_t>(y) * width + x) * 3;
  c.r = rgb[i];
  c.g = rgb[i + 1];
  c.b = rgb[i + 2];
  return c;
}

bool TakeScreenshot(const std::string& scratch, ScreenImage* image) {
  std::string root = RunCommand("xwininfo -root 2>/dev/null");
  int w = FieldAfter(root, "Width:"), h = FieldAfter(root, "Height:");
  if (w <= 0 || h <= 0) return false;
  int status = 0;
  RunCommand("import -window root -depth 8 'rgb:" + scratch + "' 2>/dev/null", &status);
  if (status != 0) return false;
  std::ifstream in(scratch, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (data.size() != static_cast<size_t>(w) * h * 3) return false;
  image->width = w;
  image->height = h;
  image->rgb.swap(data);
  return true;
}

void SaveScreenshotPng(const ScreenImage& image, const std::string& path) {
  std::string raw = path + ".rgb";
  {
    std::ofstream out(raw, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.rgb.data()), image.rgb.size());
  }
  RunCommand("convert -size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " -depth 8 'rgb:" + raw + "' '" + path + "' 2>/dev/null; rm -f '" + raw + "'");
}
