#include "app/zelvanorApp.h"

#include <wx/event.h>
#include <wx/image.h>

#include "app/cwxdriverloop.h"
#include "app/zelvanorFrame.h"
#include "bncs/installhooks.h"
#include "driver/cdriver.h"
#ifndef _WIN32
#include "app/cstopsignals.h"
#include "app/cwxmainloop.h"
#include "platform/mainloop.h"
#endif

wxIMPLEMENT_APP(zelvanorApp);

zelvanorApp::zelvanorApp() {}

zelvanorApp::~zelvanorApp() {}

bool zelvanorApp::OnInit() {
#ifndef _WIN32
  // Before any window or socket exists: every descriptor the port layer
  // watches from now on (the bus, posted messages, the mixer socket) is
  // served by this event loop, nested modal loops included. It lives as long
  // as the process.
  port::SetMainLoop(new cwxmainloop());
#endif

  // Named logs and profile mode reach the installation's folders through
  // these, so they go in before anything can open either.
  InstallSystemLookups();
  // No window here handles idle or update-UI events, yet by default each
  // idle pass (one after every drain the driver runs soon) sends both to
  // every window in the tree; only windows that ask for them get them now.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  wxInitAllImageHandlers();
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  loop_.reset(new cwxdriverloop());
  driver_.reset(new cdriver(*loop_, *frame));
  frame->Attach(driver_.get());
#ifndef _WIN32
  // Stopped by the system (SIGTERM, Ctrl-C, hang-up): leave as a closed
  // window does, deregistered and with the position saved. On Windows the
  // end of a session closes the window, which ends in Shutdown as well.
  cdriver* driver = driver_.get();
  cstopsignals::Install([driver] { driver->Shutdown(); });
#endif
  // The digits of the argument are ASCII in any encoding.
  wxString argument = argc > 1 ? wxString(argv[1]) : wxString();
  driver_->Start(argc > 1 ? argument.utf8_str().data() : nullptr);
  frame->Show();
  SetTopWindow(frame);
  return true;
}
