// The application object: answers --version and --help, installs the port
// layer's main loop on the GUI library's event loop, creates the main window
// and the driver, runs the driver's start-up and shows the window. The
// library's own entry point creates it and runs the event loop.
#pragma once
#include <memory>

#include <wx/app.h>

class cdriver;
class cwxdriverloop;

class zelvanorApp : public wxApp {
 public:
  zelvanorApp();
  ~zelvanorApp() override;
  // --version and --help are answered here, before the toolkit starts: on
  // standard output, with status 0, without a display or a window.
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;

 private:
  // The driver goes before the loop its timers run on.
  std::unique_ptr<cwxdriverloop> loop_;
  std::unique_ptr<cdriver> driver_;
};

wxDECLARE_APP(zelvanorApp);
