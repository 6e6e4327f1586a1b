// Construction of the main window: a fixed-size frame with the logo, the two
// counter group boxes, the connection indicator bar, the message list, the
// menus, a one-field status bar and the four timers; and the handlers of
// Quit, the window close and About.
#include <cstdio>

#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#ifdef _WIN32
#include <wx/msw/wrapwin.h>
#endif

#include "app/artwork.h"
#include "app/driverinfo.h"
#include "app/frametext.h"
#include "app/zelvanorFrame.h"
#include "bncs/ccsilink.h"
#include "bncs/cprofile.h"
#include "engine/ctallyengine.h"
#include "mixer/ctcp.h"
#include "support/clogfile.h"
#include "support/diagnostics.h"
#include "support/libversion.h"

// Fresh identifiers, taken once at program start in this order (one
// translation unit, so the order of definition is the order of allocation).
const long zelvanorFrame::ID_NETGROUPBOX = wxNewId();
const long zelvanorFrame::ID_DEVGROUPBOX = wxNewId();
const long zelvanorFrame::ID_LOGOBITMAP = wxNewId();
const long zelvanorFrame::ID_LISTBOX1 = wxNewId();
const long zelvanorFrame::ID_VERTICALSHIM = wxNewId();
const long zelvanorFrame::ID_NETTX = wxNewId();
const long zelvanorFrame::ID_DEVTX = wxNewId();
const long zelvanorFrame::ID_NETRX = wxNewId();
const long zelvanorFrame::ID_DEVRX = wxNewId();
const long zelvanorFrame::ID_NETTXLABEL = wxNewId();
const long zelvanorFrame::ID_DEVTXLABEL = wxNewId();
const long zelvanorFrame::ID_NETRXLABEL = wxNewId();
const long zelvanorFrame::ID_DEVRXLABEL = wxNewId();
const long zelvanorFrame::ID_STATICTEXT1 = wxNewId();
const long zelvanorFrame::ID_MENU_QUIT = wxNewId();
const long zelvanorFrame::ID_MENU_MEBANKS = wxNewId();
const long zelvanorFrame::ID_MENU_DIAGNOSTICS = wxNewId();
const long zelvanorFrame::ID_MENU_LOGGING = wxNewId();
const long zelvanorFrame::ID_MENU_CAPTURE = wxNewId();
const long zelvanorFrame::ID_MENU_CLEARLIST = wxNewId();
const long zelvanorFrame::ID_MENU_CLEARCOUNTERS = wxNewId();
const long zelvanorFrame::ID_MENU_ABOUT = wxNewId();
const long zelvanorFrame::ID_STATUSBAR1 = wxNewId();
const long zelvanorFrame::ID_TIMER_COUNTERS = wxNewId();
const long zelvanorFrame::ID_TIMER_QUEUE = wxNewId();
const long zelvanorFrame::ID_TIMER_RECONNECT = wxNewId();
const long zelvanorFrame::ID_TIMER_SPARE = wxNewId();

namespace {

// Client area of the window; nothing is laid out by sizers.
const int CLIENT_WIDTH = 602;
const int CLIENT_HEIGHT = 248;

// A text that sits inside a group box. On Windows a group box paints over
// sibling controls whenever it repaints alone, so there the text is the
// box's child (at the same place on the screen); GTK draws them right as
// siblings of the box.
wxStaticText* GroupText(wxStaticBox* box, wxWindowID id, const wxString& label,
                        const wxPoint& framePosition, const wxSize& size, long style,
                        const char* name) {
#ifdef __WXMSW__
  return new wxStaticText(box, id, label, framePosition - box->GetPosition(), size, style, name);
#else
  return new wxStaticText(box->GetParent(), id, label, framePosition, size, style, name);
#endif
}

wxFont ArialFont(int points) {
  return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                "Arial", wxFONTENCODING_DEFAULT);
}

}  // namespace

zelvanorFrame::zelvanorFrame(wxWindow* parent, wxWindowID id)
    : m_netRxLabel(nullptr), m_indicator(nullptr), m_netTxLabel(nullptr), m_netTx(nullptr),
      m_toolsMenu(nullptr), m_verticalShim(nullptr), m_loggingItem(nullptr), m_devRx(nullptr),
      m_devRxLabel(nullptr), m_netGroupBox(nullptr), m_devGroupBox(nullptr),
      m_diagnosticsItem(nullptr), m_netRx(nullptr), m_statusBar(nullptr), m_logo(nullptr),
      m_clearCountersItem(nullptr), m_devTx(nullptr), m_captureItem(nullptr),
      m_meBanksItem(nullptr), m_optionsMenu(nullptr), m_devTxLabel(nullptr), m_listBox(nullptr),
      m_linesHeld(0), m_heldLineCount(0), m_sinkGuard{this}, m_workstation(0), m_loggingMode(0), m_captureMode(0), m_windowX(150), m_windowY(100), m_mixerPort(0),
      m_ready(false), m_systemType(0),
      m_positionLoaded(false) {
  m_mixerAddress[0] = '\0';
  m_systemPath[0] = '\0';
  m_logFolder[0] = '\0';
  m_configFolder[0] = '\0';
  m_configPath[0] = '\0';
  m_heldLines.resize(LIST_LIMIT);
  // What is meant for the user reaches this window's message list (and the
  // log) through the diagnostics path, from the window and from the engine.
  SetDiagUserSink(&zelvanorFrame::ShowUserLine, this);

  Create(parent, id, _("wxWidgets app"), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_FRAME_STYLE, "wxID_ANY");

  // The engine has no parts before start-up; until then its drain, counters
  // and banks are empty.
  m_engine.reset(new ctallyengine());
  ConnectEngine();

  BuildControls();
  BuildMenus();
  BuildStatusBar();

  // GTK and Windows keep the menu bar and the status bar outside the client
  // area, and their heights and the frame borders differ from system to
  // system, so the frame is sized from the client area (once both bars are
  // attached) and then fixed at whatever outer size that gives.
  SetClientSize(CLIENT_WIDTH, CLIENT_HEIGHT);
  SetSizeHints(GetSize(), GetSize());

  StartTimers();
  ConnectHandlers();
  SetArtwork();

  LoadExceptionHandler();

  m_ready = false;
}

// The components go with the members, in the order they are declared in
// reverse, and before the child windows, so the message list still takes what
// they say while they close. The timers are members and stop as they are
// destroyed.
zelvanorFrame::~zelvanorFrame() {}

void zelvanorFrame::BuildControls() {
  m_netGroupBox = new wxStaticBox(this, ID_NETGROUPBOX, _("BNCS Messages"), wxPoint(160, 0),
                                  wxSize(208, 48), 0, "ID_NETGROUPBOX");
  m_netGroupBox->SetFont(ArialFont(10));
  m_devGroupBox = new wxStaticBox(this, ID_DEVGROUPBOX, _("Kahuna Messages"), wxPoint(384, 0),
                                  wxSize(208, 48), 0, "ID_DEVGROUPBOX");
  m_devGroupBox->SetFont(ArialFont(10));

  m_logo = new wxStaticBitmap(this, ID_LOGOBITMAP, wxNullBitmap, wxPoint(0, 0),
                              wxSize(LOGO_WIDTH, LOGO_HEIGHT), 0, "ID_LOGOBITMAP");

  m_listBox = new wxListBox(this, ID_LISTBOX1, wxPoint(152, 56), wxSize(448, 152), 0, nullptr,
                            wxBORDER_NONE, wxDefaultValidator, "ID_LISTBOX1");
  m_listBox->SetFont(ArialFont(8));

  m_verticalShim = new wxStaticText(this, ID_VERTICALSHIM, wxEmptyString, wxPoint(144, 0),
                                    wxSize(8, 208), wxST_NO_AUTORESIZE, "ID_VERTICALSHIM");
  m_verticalShim->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

  const long counterStyle = wxALIGN_CENTRE | wxST_NO_AUTORESIZE;
  m_netTx = GroupText(m_netGroupBox, ID_NETTX, _("00000000"), wxPoint(192, 24),
                      wxSize(64, 16), counterStyle, "ID_NETTX");
  m_netTx->SetFont(ArialFont(10));
  m_devTx = GroupText(m_devGroupBox, ID_DEVTX, _("00000000"), wxPoint(416, 24),
                      wxSize(64, 16), counterStyle, "ID_DEVTX");
  m_devTx->SetFont(ArialFont(10));
  m_netRx = GroupText(m_netGroupBox, ID_NETRX, _("00000000"), wxPoint(296, 24),
                      wxSize(64, 16), counterStyle, "ID_NETRX");
  m_netRx->SetFont(ArialFont(10));
  m_devRx = GroupText(m_devGroupBox, ID_DEVRX, _("00000000"), wxPoint(520, 24),
                      wxSize(64, 16), counterStyle, "ID_DEVRX");
  m_devRx->SetFont(ArialFont(10));

  const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
  m_netTxLabel =
      GroupText(m_netGroupBox, ID_NETTXLABEL, _("Tx "), wxPoint(168, 24),
                wxSize(24, 16), labelStyle, "ID_NETTXLABEL");
  m_netTxLabel->SetFont(ArialFont(10));
  m_devTxLabel =
      GroupText(m_devGroupBox, ID_DEVTXLABEL, _("Tx "), wxPoint(392, 24),
                wxSize(24, 16), labelStyle, "ID_DEVTXLABEL");
  m_devTxLabel->SetFont(ArialFont(10));
  m_netRxLabel =
      GroupText(m_netGroupBox, ID_NETRXLABEL, _("Rx "), wxPoint(272, 24),
                wxSize(24, 16), labelStyle, "ID_NETRXLABEL");
  m_netRxLabel->SetFont(ArialFont(10));
  m_devRxLabel =
      GroupText(m_devGroupBox, ID_DEVRXLABEL, _("Rx "), wxPoint(496, 24),
                wxSize(24, 16), labelStyle, "ID_DEVRXLABEL");
  m_devRxLabel->SetFont(ArialFont(10));

  m_indicator = new wxStaticText(this, ID_STATICTEXT1, wxEmptyString, wxPoint(152, 52),
                                 wxSize(448, 4), 0, "ID_STATICTEXT1");
}

void zelvanorFrame::BuildMenus() {
  wxMenuBar* menuBar = new wxMenuBar();

  wxMenu* fileMenu = new wxMenu();
  fileMenu->Append(new wxMenuItem(fileMenu, ID_MENU_QUIT, _("&Quit\tAlt-F4"),
                                  _("Quit the application"), wxITEM_NORMAL));
  menuBar->Append(fileMenu, _("&File"));

  m_optionsMenu = new wxMenu();
  m_meBanksItem = new wxMenuItem(m_optionsMenu, ID_MENU_MEBANKS, _("&Enable ME Banks"),
                                 wxEmptyString, wxITEM_CHECK);
  m_optionsMenu->Append(m_meBanksItem);
  menuBar->Append(m_optionsMenu, _("&Options"));

  m_toolsMenu = new wxMenu();
  m_diagnosticsItem =
      new wxMenuItem(m_toolsMenu, ID_MENU_DIAGNOSTICS, _("&Diagnostics"),
                     _("Toggles diagnostic information on and off"), wxITEM_CHECK);
  m_toolsMenu->Append(m_diagnosticsItem);
  m_loggingItem = new wxMenuItem(m_toolsMenu, ID_MENU_LOGGING, _("&Logging"),
                                 _("Toggles logging on and off"), wxITEM_CHECK);
  m_toolsMenu->Append(m_loggingItem);
  m_captureItem = new wxMenuItem(m_toolsMenu, ID_MENU_CAPTURE, _("Capture &Data"),
                                 wxEmptyString, wxITEM_CHECK);
  m_toolsMenu->Append(m_captureItem);
  m_toolsMenu->AppendSeparator();
  m_toolsMenu->Append(new wxMenuItem(m_toolsMenu, ID_MENU_CLEARLIST, _("Clear &List Box"),
                                     _("Clears the List Box"), wxITEM_NORMAL));
  m_clearCountersItem = new wxMenuItem(m_toolsMenu, ID_MENU_CLEARCOUNTERS, _("Clear &Counters"),
                                       _("Clears the TxRx Counters"), wxITEM_NORMAL);
  m_toolsMenu->Append(m_clearCountersItem);
  menuBar->Append(m_toolsMenu, _("&Tools"));

  wxMenu* helpMenu = new wxMenu();
  helpMenu->Append(new wxMenuItem(helpMenu, ID_MENU_ABOUT, _("&About\tF1"),
                                  _("Show info about this application"), wxITEM_NORMAL));
  menuBar->Append(helpMenu, _("&Help"));

  SetMenuBar(menuBar);
}

void zelvanorFrame::BuildStatusBar() {
  m_statusBar = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
  int widths[1] = {-1};
  int styles[1] = {wxSB_NORMAL};
  m_statusBar->SetFieldsCount(1, widths);
  m_statusBar->SetStatusStyles(1, styles);
  SetStatusBar(m_statusBar);
}

void zelvanorFrame::StartTimers() {
  m_counterTimer.SetOwner(this, ID_TIMER_COUNTERS);
  m_counterTimer.Start(1000, false);
  m_queueTimer.SetOwner(this, ID_TIMER_QUEUE);
  m_queueTimer.Start(100, false);
  m_reconnectTimer.SetOwner(this, ID_TIMER_RECONNECT);
  m_reconnectTimer.Start(10000, false);
  m_spareTimer.SetOwner(this, ID_TIMER_SPARE);
  m_spareTimer.Start(2000, false);
}

void zelvanorFrame::ConnectHandlers() {
  Bind(wxEVT_MENU, &zelvanorFrame::OnQuit, this, ID_MENU_QUIT);
  Bind(wxEVT_MENU, &zelvanorFrame::OnEnableMEBanks, this, ID_MENU_MEBANKS);
  Bind(wxEVT_MENU, &zelvanorFrame::OnDiagnostics, this, ID_MENU_DIAGNOSTICS);
  Bind(wxEVT_MENU, &zelvanorFrame::OnLogging, this, ID_MENU_LOGGING);
  Bind(wxEVT_MENU, &zelvanorFrame::OnCaptureData, this, ID_MENU_CAPTURE);
  Bind(wxEVT_MENU, &zelvanorFrame::OnClearListBox, this, ID_MENU_CLEARLIST);
  Bind(wxEVT_MENU, &zelvanorFrame::OnClearCounters, this, ID_MENU_CLEARCOUNTERS);
  Bind(wxEVT_MENU, &zelvanorFrame::OnAbout, this, ID_MENU_ABOUT);
  Bind(wxEVT_TIMER, &zelvanorFrame::OnCounterTimer, this, ID_TIMER_COUNTERS);
  Bind(wxEVT_TIMER, &zelvanorFrame::OnQueueTimer, this, ID_TIMER_QUEUE);
  Bind(wxEVT_TIMER, &zelvanorFrame::OnReconnectTimer, this, ID_TIMER_RECONNECT);
  Bind(wxEVT_TIMER, &zelvanorFrame::OnSpareTimer, this, ID_TIMER_SPARE);
  Bind(wxEVT_CLOSE_WINDOW, &zelvanorFrame::OnClose, this);
}

void zelvanorFrame::SetArtwork() {
#ifdef _WIN32
  // The icon that Explorer shows for the program, so that the window and
  // the file look alike; the drawn one stands in if the resource is missing.
  wxIcon icon("aaaa", wxBITMAP_TYPE_ICO_RESOURCE);
  SetIcon(icon.IsOk() ? icon : MakeAppIcon());
#else
  SetIcon(MakeAppIcon());
#endif
  m_logo->SetBitmap(MakeLogoBitmap());
}

void zelvanorFrame::LoadExceptionHandler() {
#ifdef _WIN32
  // An optional crash reporter that an installation may put beside the
  // program; it hooks itself in when loaded and stays for the process.
  if (LoadLibraryA("exchndl.dll")) AddMessage("Exception handler dll loaded.");
#endif
  // Linux has no such library: the line never appears there.
}

void zelvanorFrame::OnQuit(wxCommandEvent& event) { Shutdown(); }

// Closing cannot be vetoed or confirmed: every close ends the program.
void zelvanorFrame::OnClose(wxCloseEvent& event) { Shutdown(); }

void zelvanorFrame::OnSpareTimer(wxTimerEvent& event) {}

void zelvanorFrame::OnAbout(wxCommandEvent& event) {
  char version[32] = "";
  GetLibraryVersion(version, sizeof version);
  char text[MESSAGE_SIZE];
  snprintf(text, sizeof text,
           "%s : Kahuna Driver Application\nApplication Version %s\nCVCORE API Version "
           "%s\nCompiled : %s - %s",
           DRIVER_NAME, DRIVER_VERSION, version, __DATE__, __TIME__);
  wxMessageBox(FromDriverText(text), _("zelvanor : About..."), wxOK | wxCENTRE, this);
}
