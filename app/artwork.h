// The program's own artwork, drawn at start-up so that no image file has to
// ship with it: the 144 x 208 logo on the left of the main window and the
// window icon. A turtle carrying a tally lamp, on a studio-blue ground.
#pragma once
#include <wx/bitmap.h>
#include <wx/icon.h>

enum { LOGO_WIDTH = 144, LOGO_HEIGHT = 208 };

wxBitmap MakeLogoBitmap();
wxIcon MakeAppIcon();
