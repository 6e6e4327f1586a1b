// The logo for a window's scale: the GUI library asks the bundle for the
// size a window of its DPI needs (the 96-dpi size times the scale) and gets
// the logo drawn afresh at exactly that size, sharp on any screen, also
// after the window moves to a screen of another DPI.
#pragma once
#include <wx/bmpbndl.h>

class clogobundle : public wxBitmapBundleImpl {
 public:
  // A bundle holding a new clogobundle.
  static wxBitmapBundle Make();

  wxSize GetDefaultSize() const override;
  wxSize GetPreferredBitmapSizeAtScale(double scale) const override;
  wxBitmap GetBitmap(const wxSize& size) override;

 private:
  // The last drawing, asked for again at every repaint of the control.
  wxBitmap m_drawn;
};
