// The application object: installs the port layer's main loop on the GUI
// library's event loop, creates the main window, runs its start-up and shows
// it. The library's own entry point creates it and runs the event loop.
#pragma once
#include <wx/app.h>

class zelvanorApp : public wxApp {
 public:
  bool OnInit() override;
};

wxDECLARE_APP(zelvanorApp);
