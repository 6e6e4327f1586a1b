// The program's own artwork, drawn at start-up so that no image file has to
// ship with it: the 144 x 208 logo on the left of the main window and the
// window icon. A turtle carrying a tally lamp, on a studio-blue ground.
#pragma once
#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>

// The logo's size on a 96-dpi screen.
enum { LOGO_WIDTH = 144, LOGO_HEIGHT = 208 };

// The logo drawn at `size` pixels: the 144 x 208 drawing scaled, so that a
// screen of more dots per inch gets a sharp one of the same proportions.
wxBitmap MakeLogoBitmap(const wxSize& size = wxSize(LOGO_WIDTH, LOGO_HEIGHT));
wxIcon MakeAppIcon();
