#include "app/clogobundle.h"

#include <wx/math.h>

#include "app/artwork.h"

wxBitmapBundle clogobundle::Make() { return wxBitmapBundle::FromImpl(new clogobundle()); }

wxSize clogobundle::GetDefaultSize() const { return wxSize(LOGO_WIDTH, LOGO_HEIGHT); }

// Any scale is drawn exactly: no rounding to the nearest of a set of sizes.
wxSize clogobundle::GetPreferredBitmapSizeAtScale(double scale) const {
  return wxSize(wxRound(LOGO_WIDTH * scale), wxRound(LOGO_HEIGHT * scale));
}

wxBitmap clogobundle::GetBitmap(const wxSize& size) {
  if (!m_drawn.IsOk() || m_drawn.GetSize() != size) m_drawn = MakeLogoBitmap(size);
  return m_drawn;
}
