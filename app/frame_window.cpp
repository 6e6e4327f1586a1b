// Construction of the main window: a fixed-size frame with the logo, the two
// counter group boxes, the connection indicator bar, the message list, the
// menus, a one-field status bar and the display's timers; the handlers of
// the menus and the window close, which tell the driver what the user chose;
// and the traffic counters, read from the driver every second.
#include <cstdio>
#include <memory>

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
#include "app/frametext.h"
#include "app/zelvanorFrame.h"
#include "driver/cdriver.h"
#include "driver/driverinfo.h"
#include "support/libversion.h"

namespace {

// Fresh identifiers, taken once at program start in this order (one
// translation unit, so the order of definition is the order of allocation).
const long ID_NETGROUPBOX = wxNewId();
const long ID_DEVGROUPBOX = wxNewId();
const long ID_LOGOBITMAP = wxNewId();
const long ID_LISTBOX1 = wxNewId();
const long ID_VERTICALSHIM = wxNewId();
const long ID_NETTX = wxNewId();
const long ID_DEVTX = wxNewId();
const long ID_NETRX = wxNewId();
const long ID_DEVRX = wxNewId();
const long ID_NETTXLABEL = wxNewId();
const long ID_DEVTXLABEL = wxNewId();
const long ID_NETRXLABEL = wxNewId();
const long ID_DEVRXLABEL = wxNewId();
const long ID_STATICTEXT1 = wxNewId();
const long ID_MENU_QUIT = wxNewId();
const long ID_MENU_MEBANKS = wxNewId();
const long ID_MENU_DIAGNOSTICS = wxNewId();
const long ID_MENU_LOGGING = wxNewId();
const long ID_MENU_CAPTURE = wxNewId();
const long ID_MENU_CLEARLIST = wxNewId();
const long ID_MENU_CLEARCOUNTERS = wxNewId();
const long ID_MENU_ABOUT = wxNewId();
const long ID_STATUSBAR1 = wxNewId();
const long ID_TIMER_COUNTERS = wxNewId();
const long ID_TIMER_LINES = wxNewId();
const long ID_TIMER_SPARE = wxNewId();

// Client area of the window; nothing is laid out by sizers.
const int CLIENT_WIDTH = 602;
// Room for "Status : Disconnected" in the status bar; the tally takes the rest.
const int STATUS_CONNECTION_WIDTH = 150;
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
    : m_driver(nullptr), m_netGroupBox(nullptr), m_devGroupBox(nullptr), m_logo(nullptr),
      m_listBox(nullptr), m_verticalShim(nullptr), m_netTx(nullptr), m_devTx(nullptr),
      m_netRx(nullptr), m_devRx(nullptr), m_indicator(nullptr), m_statusBar(nullptr),
      m_meBanksItem(nullptr), m_diagnosticsItem(nullptr), m_loggingItem(nullptr),
      m_captureItem(nullptr), m_waitingLines(LIST_LIMIT), m_waitingCount(0),
      m_positionLoaded(false) {
  Create(parent, id, _("wxWidgets app"), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_FRAME_STYLE, "wxID_ANY");

  // Nothing erases the frame's background but the theme: with no one to
  // receive an erase event, GTK's redraw of the frame under every change of
  // the list need not build a drawing context for one.
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);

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
}

// What the driver says from now on is shown nowhere. The timers are members
// and stop as they are destroyed.
zelvanorFrame::~zelvanorFrame() {
  if (m_driver) m_driver->DetachView();
}

void zelvanorFrame::Attach(cdriver* driver) {
  m_driver = driver;
  LoadWindowPosition();
}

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
  wxStaticText* netTxLabel =
      GroupText(m_netGroupBox, ID_NETTXLABEL, _("Tx "), wxPoint(168, 24),
                wxSize(24, 16), labelStyle, "ID_NETTXLABEL");
  netTxLabel->SetFont(ArialFont(10));
  wxStaticText* devTxLabel =
      GroupText(m_devGroupBox, ID_DEVTXLABEL, _("Tx "), wxPoint(392, 24),
                wxSize(24, 16), labelStyle, "ID_DEVTXLABEL");
  devTxLabel->SetFont(ArialFont(10));
  wxStaticText* netRxLabel =
      GroupText(m_netGroupBox, ID_NETRXLABEL, _("Rx "), wxPoint(272, 24),
                wxSize(24, 16), labelStyle, "ID_NETRXLABEL");
  netRxLabel->SetFont(ArialFont(10));
  wxStaticText* devRxLabel =
      GroupText(m_devGroupBox, ID_DEVRXLABEL, _("Rx "), wxPoint(496, 24),
                wxSize(24, 16), labelStyle, "ID_DEVRXLABEL");
  devRxLabel->SetFont(ArialFont(10));

  m_indicator = new wxStaticText(this, ID_STATICTEXT1, wxEmptyString, wxPoint(152, 52),
                                 wxSize(448, 4), 0, "ID_STATICTEXT1");
}

void zelvanorFrame::BuildMenus() {
  wxMenuBar* menuBar = new wxMenuBar();

  wxMenu* fileMenu = new wxMenu();
  fileMenu->Append(new wxMenuItem(fileMenu, ID_MENU_QUIT, _("&Quit\tAlt-F4"),
                                  _("Quit the application"), wxITEM_NORMAL));
  menuBar->Append(fileMenu, _("&File"));

  wxMenu* optionsMenu = new wxMenu();
  m_meBanksItem = new wxMenuItem(optionsMenu, ID_MENU_MEBANKS, _("&Enable ME Banks"),
                                 wxEmptyString, wxITEM_CHECK);
  optionsMenu->Append(m_meBanksItem);
  menuBar->Append(optionsMenu, _("&Options"));

  wxMenu* toolsMenu = new wxMenu();
  m_diagnosticsItem =
      new wxMenuItem(toolsMenu, ID_MENU_DIAGNOSTICS, _("&Diagnostics"),
                     _("Toggles diagnostic information on and off"), wxITEM_CHECK);
  toolsMenu->Append(m_diagnosticsItem);
  m_loggingItem = new wxMenuItem(toolsMenu, ID_MENU_LOGGING, _("&Logging"),
                                 _("Toggles logging on and off"), wxITEM_CHECK);
  toolsMenu->Append(m_loggingItem);
  m_captureItem = new wxMenuItem(toolsMenu, ID_MENU_CAPTURE, _("Capture &Data"),
                                 wxEmptyString, wxITEM_CHECK);
  toolsMenu->Append(m_captureItem);
  toolsMenu->AppendSeparator();
  toolsMenu->Append(new wxMenuItem(toolsMenu, ID_MENU_CLEARLIST, _("Clear &List Box"),
                                     _("Clears the List Box"), wxITEM_NORMAL));
  toolsMenu->Append(new wxMenuItem(toolsMenu, ID_MENU_CLEARCOUNTERS, _("Clear &Counters"),
                                   _("Clears the TxRx Counters"), wxITEM_NORMAL));
  menuBar->Append(toolsMenu, _("&Tools"));

  wxMenu* helpMenu = new wxMenu();
  helpMenu->Append(new wxMenuItem(helpMenu, ID_MENU_ABOUT, _("&About\tF1"),
                                  _("Show info about this application"), wxITEM_NORMAL));
  menuBar->Append(helpMenu, _("&Help"));

  SetMenuBar(menuBar);
}

void zelvanorFrame::BuildStatusBar() {
  m_statusBar = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
  // The connection, then the tally at a glance in the rest of the width.
  int widths[2] = {STATUS_CONNECTION_WIDTH, -1};
  int styles[2] = {wxSB_NORMAL, wxSB_NORMAL};
  m_statusBar->SetFieldsCount(2, widths);
  m_statusBar->SetStatusStyles(2, styles);
  SetStatusBar(m_statusBar);
}

void zelvanorFrame::StartTimers() {
  m_counterTimer.SetOwner(this, ID_TIMER_COUNTERS);
  m_counterTimer.Start(1000, false);
  // Started by the first line that waits.
  m_lineTimer.SetOwner(this, ID_TIMER_LINES);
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
  Bind(wxEVT_TIMER, &zelvanorFrame::OnLineTimer, this, ID_TIMER_LINES);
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
  if (LoadLibraryA("exchndl.dll")) ShowLine("Exception handler dll loaded.");
#endif
  // Linux has no such library: the line never appears there.
}

// Closing cannot be vetoed or confirmed: every close ends the program, and
// the driver ends it.
void zelvanorFrame::OnQuit(wxCommandEvent& event) {
  if (m_driver) m_driver->Shutdown();
  Destroy();
}

void zelvanorFrame::OnClose(wxCloseEvent& event) {
  if (m_driver) m_driver->Shutdown();
  Destroy();
}

void zelvanorFrame::OnSpareTimer(wxTimerEvent& event) {}

void zelvanorFrame::OnAbout(wxCommandEvent& event) {
  char version[32] = "";
  GetLibraryVersion(version, sizeof version);
  char text[512];
  snprintf(text, sizeof text,
           "%s : Kahuna Driver Application\nApplication Version %s\nCVCORE API Version "
           "%s\nCompiled : %s - %s",
           DRIVER_NAME, DRIVER_VERSION, version, __DATE__, __TIME__);
  wxMessageBox(FromDriverText(text), _("zelvanor : About..."), wxOK | wxCENTRE, this);
}

void zelvanorFrame::OnDiagnostics(wxCommandEvent& event) {
  if (m_driver) m_driver->SetDiagnosticMode(m_driver->Switches().diagnostics ? 0 : 1);
}

void zelvanorFrame::OnLogging(wxCommandEvent& event) {
  if (m_driver) m_driver->SetLoggingMode(m_driver->Switches().logging ? 0 : 1);
}

void zelvanorFrame::OnCaptureData(wxCommandEvent& event) {
  if (m_driver) m_driver->SetCaptureMode(m_driver->Switches().capture ? 0 : 1);
}

void zelvanorFrame::OnEnableMEBanks(wxCommandEvent& event) {
  if (m_driver) m_driver->SetMEBankMode(m_driver->Switches().meBanks ? 0 : 1);
}

void zelvanorFrame::OnClearListBox(wxCommandEvent& event) {
  m_listBox->Clear();
  m_waitingCount = 0;
}

void zelvanorFrame::OnClearCounters(wxCommandEvent& event) {
  if (m_driver) m_driver->ClearCounters();
}

void zelvanorFrame::OnCounterTimer(wxTimerEvent& event) {
  if (IsOnScreen()) UpdateCounters();
}

void zelvanorFrame::UpdateCounters() {
  if (!m_driver) return;
  const ctallyengine::Counters& counters = m_driver->Counters();
  ShowCounter(m_netTx, counters.bncsTx);
  ShowCounter(m_netRx, counters.bncsRx);
  ShowCounter(m_devTx, counters.mixerTx);
  ShowCounter(m_devRx, counters.mixerRx);
}

// A label that keeps its text is not set again: setting it lays the label
// out and redraws it even when nothing changed.
void zelvanorFrame::ShowCounter(wxStaticText* label, int value) {
  char text[16];
  snprintf(text, sizeof text, "%08d", value);
  if (label->GetLabel() != text) label->SetLabel(text);
}
