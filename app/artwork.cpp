#include "app/artwork.h"

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

namespace {

// Vertical blend between two colours.
void FillGradient(wxDC& dc, int width, int height, const wxColour& top, const wxColour& bottom) {
  for (int y = 0; y < height; ++y) {
    double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
    wxColour c(static_cast<unsigned char>(top.Red() + (bottom.Red() - top.Red()) * t),
               static_cast<unsigned char>(top.Green() + (bottom.Green() - top.Green()) * t),
               static_cast<unsigned char>(top.Blue() + (bottom.Blue() - top.Blue()) * t));
    dc.SetPen(wxPen(c));
    dc.DrawLine(0, y, width, y);
  }
}

// A turtle seen from above, centred on (cx, cy), shell radius r.
void DrawTurtle(wxDC& dc, int cx, int cy, int r) {
  const wxColour skin(120, 170, 90);
  const wxColour shell(46, 125, 60);
  const wxColour plate(30, 90, 45);
  dc.SetPen(wxPen(wxColour(20, 50, 25), 1));

  // Legs, tail, head under the shell.
  dc.SetBrush(wxBrush(skin));
  int leg = r * 2 / 5;
  dc.DrawEllipse(cx - r - leg / 2, cy - r * 3 / 4, leg * 2, leg);
  dc.DrawEllipse(cx + r - leg * 3 / 2, cy - r * 3 / 4, leg * 2, leg);
  dc.DrawEllipse(cx - r - leg / 2, cy + r / 2, leg * 2, leg);
  dc.DrawEllipse(cx + r - leg * 3 / 2, cy + r / 2, leg * 2, leg);
  wxPoint tail[3] = {wxPoint(cx - r / 6, cy + r), wxPoint(cx + r / 6, cy + r),
                     wxPoint(cx, cy + r + r / 3)};
  dc.DrawPolygon(3, tail);
  int head = r * 3 / 5;
  dc.DrawEllipse(cx - head / 2, cy - r - head * 2 / 3, head, head);

  // Shell with its plates.
  dc.SetBrush(wxBrush(shell));
  dc.DrawEllipse(cx - r, cy - r * 11 / 10, r * 2, r * 22 / 10);
  dc.SetBrush(wxBrush(plate));
  int p = r / 3;
  wxPoint hex[6] = {wxPoint(cx - p, cy - p * 2 / 3 * 2), wxPoint(cx + p, cy - p * 2 / 3 * 2),
                    wxPoint(cx + p * 3 / 2, cy),         wxPoint(cx + p, cy + p * 2 / 3 * 2),
                    wxPoint(cx - p, cy + p * 2 / 3 * 2), wxPoint(cx - p * 3 / 2, cy)};
  dc.DrawPolygon(6, hex);
  dc.SetPen(wxPen(plate, 2));
  dc.DrawLine(cx, cy - r * 11 / 10 + 2, cx, cy - p * 4 / 3);
  dc.DrawLine(cx, cy + p * 4 / 3, cx, cy + r * 11 / 10 - 2);
  dc.DrawLine(cx - r + 2, cy, cx - p * 3 / 2, cy);
  dc.DrawLine(cx + p * 3 / 2, cy, cx + r - 2, cy);

  // The tally lamp on the head: red, on air.
  dc.SetPen(wxPen(wxColour(120, 0, 0), 1));
  dc.SetBrush(wxBrush(wxColour(235, 30, 30)));
  int lamp = head / 2;
  dc.DrawEllipse(cx - lamp / 2, cy - r - head * 2 / 3 + head / 4, lamp, lamp);
}

wxFont LogoFont(double points, wxFontWeight weight) {
  wxFont font(13, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight);
  font.SetFractionalPointSize(points);
  return font;
}

void DrawCentredText(wxDC& dc, const wxString& text, int width, int y) {
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(text, &w, &h);
  dc.DrawText(text, (width - w) / 2, y);
}

}  // namespace

wxBitmap MakeLogoBitmap(const wxSize& size) {
  wxBitmap bitmap(size.x, size.y, 24);
  {
    wxMemoryDC dc(bitmap);
    // Drawn in the coordinates of the 96-dpi logo, scaled to the size asked.
    const double scaleX = static_cast<double>(size.x) / LOGO_WIDTH;
    const double scaleY = static_cast<double>(size.y) / LOGO_HEIGHT;
    if (scaleX != 1.0 || scaleY != 1.0) dc.SetUserScale(scaleX, scaleY);
    // Windows sizes a font in points by the screen's dots per inch as well,
    // which the scale already holds: there the points are those of 96 dpi.
    double points = 1.0;
#ifdef __WXMSW__
    points = 96.0 / dc.GetPPI().y;
#endif
    FillGradient(dc, LOGO_WIDTH, LOGO_HEIGHT, wxColour(12, 36, 70), wxColour(20, 86, 118));

    // Studio floor lines.
    dc.SetPen(wxPen(wxColour(40, 110, 150), 1));
    for (int y = 128; y < 150; y += 5) dc.DrawLine(8, y, LOGO_WIDTH - 8, y);

    DrawTurtle(dc, LOGO_WIDTH / 2, 78, 34);

    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(wxColour(240, 244, 250));
    dc.SetFont(LogoFont(13 * points, wxFONTWEIGHT_BOLD));
    DrawCentredText(dc, "ZELVANOR", LOGO_WIDTH, 156);
    dc.SetTextForeground(wxColour(170, 205, 230));
    dc.SetFont(LogoFont(8 * points, wxFONTWEIGHT_NORMAL));
    DrawCentredText(dc, "Kahuna tally driver", LOGO_WIDTH, 178);

    // A thin tally strip along the bottom: red, green, red.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
    dc.DrawRectangle(16, 196, 36, 4);
    dc.SetBrush(wxBrush(wxColour(30, 190, 60)));
    dc.DrawRectangle(54, 196, 36, 4);
    dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
    dc.DrawRectangle(92, 196, 36, 4);
    dc.SelectObject(wxNullBitmap);
  }
  return bitmap;
}

wxIcon MakeAppIcon() {
  const int size = 32;
  wxBitmap bitmap(size, size, 24);
  {
    wxMemoryDC dc(bitmap);
    FillGradient(dc, size, size, wxColour(12, 36, 70), wxColour(20, 86, 118));
    DrawTurtle(dc, size / 2, size / 2 + 2, 9);
    dc.SelectObject(wxNullBitmap);
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}
