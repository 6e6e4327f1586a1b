#include "app/zelvanorApp.h"

#include <wx/image.h>

#include "app/cstopsignals.h"
#include "app/cwxmainloop.h"
#include "app/zelvanorFrame.h"
#include "platform/mainloop.h"

wxIMPLEMENT_APP(zelvanorApp);

bool zelvanorApp::OnInit() {
  // Before any window or socket exists: every descriptor the port layer
  // watches from now on (the bus, posted messages, the mixer socket) is
  // served by this event loop, nested modal loops included. It lives as long
  // as the process.
  port::SetMainLoop(new cwxmainloop());

  wxInitAllImageHandlers();
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  // Stopped by the system (SIGTERM, Ctrl-C, hang-up): leave as a closed
  // window does, deregistered and with the position saved.
  cstopsignals::Install([frame] { frame->Shutdown(); });
  frame->Initialise(argc, argv);
  frame->Show();
  SetTopWindow(frame);
  return true;
}
