#include "app/zelvanorApp.h"

#include <cstdio>
#include <cstdlib>

#include <wx/event.h>
#include <wx/image.h>
#ifdef _WIN32
#include <wx/msw/wrapwin.h>
#endif

#include "app/cwxdriverloop.h"
#include "app/zelvanorFrame.h"
#include "bncs/installhooks.h"
#include "driver/cdriver.h"
#include "driver/driverinfo.h"
#ifndef _WIN32
#include "app/cstopsignals.h"
#include "app/cwxmainloop.h"
#include "platform/mainloop.h"
#endif

wxIMPLEMENT_APP(zelvanorApp);

namespace {

const char kHelp[] =
    "Usage: " DRIVER_NAME " <device number>\n"
    "       " DRIVER_NAME " --version | --help\n"
    "\n"
    "Reads the vision mixer's tally over TCP and publishes which sources are on\n"
    "air through the CSI client of this workstation, which must be running first.\n"
    "\n"
    "  <device number>  1 to 999: the device this driver runs as; its settings\n"
    "                   (IP_Address, IP_Port, ...) are read from DEV_<nnn>.INI in\n"
    "                   the config path, e.g. DEV_007.INI for device 7\n"
    "  --version        print the version and end\n"
    "  --help, -h       print this text and end\n";

// A program of the Windows GUI subsystem, started from a console, has no
// standard output of its own: it writes into the console it was started
// from. Redirected into a file or a pipe, it has that.
void UseConsoleOutput() {
#ifdef _WIN32
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) freopen("CONOUT$", "w", stdout);
#endif
}

// True when the argument asked for the version or the help, which are then
// printed.
bool AnswerInformationOption(const wxString& argument) {
  const char* text = nullptr;
  if (argument == "--version")
    text = DRIVER_NAME " " DRIVER_VERSION "\n";
  else if (argument == "--help" || argument == "-h")
    text = kHelp;
  if (!text) return false;
  UseConsoleOutput();
  fputs(text, stdout);
  return true;
}

}  // namespace

zelvanorApp::zelvanorApp() {}

zelvanorApp::~zelvanorApp() {}

bool zelvanorApp::Initialize(int& argc, wxChar** argv) {
  // Any other argument, an unknown option among them, is the device
  // number's, which the driver reads and explains when it is not one.
  if (argc > 1 && AnswerInformationOption(wxString(argv[1]))) exit(0);
  return wxApp::Initialize(argc, argv);
}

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
  // Asked for by the tests that check the window at several DPIs from
  // outside: what the layout gave, on standard error.
  if (getenv("ZELVANOR_LAYOUT_REPORT") != nullptr) {
    fputs(frame->LayoutReport().utf8_str(), stderr);
    fflush(stderr);
  }
  return true;
}
