// Construction of the main window: a fixed-size frame with the logo, the two
// counter group boxes, the connection indicator bar, the message list, the
// menus, a two-field status bar and the display's timers; the handlers of
// the menus and the window close, which tell the driver what the user chose;
// and the traffic counters, read from the driver every second.
//
// The layout is fixed in pixels of a 96-dpi screen (device-independent
// pixels) and turned into the screen's own with FromDIP, as the fonts are
// sized in points: on a screen of 144 or 192 dpi the window and everything
// in it grow together and the text keeps its room. GTK's pixels are already
// independent of the DPI, so there the numbers are the pixels themselves.
#include <cstdio>
#include <memory>

#include <wx/dcclient.h>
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
#include "app/clogobundle.h"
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

// Client area of the window (device-independent pixels); nothing is laid
// out by sizers.
const int CLIENT_WIDTH = 602;
// Room for "Status : Disconnected" in the status bar; the tally takes the rest.
const int STATUS_CONNECTION_WIDTH = 150;
const int CLIENT_HEIGHT = 248;

// Where each control sits in the client area (device-independent pixels).
const wxRect NET_GROUP_AT(160, 0, 208, 48);
const wxRect DEV_GROUP_AT(384, 0, 208, 48);
const wxRect LOGO_AT(0, 0, LOGO_WIDTH, LOGO_HEIGHT);
const wxRect LIST_AT(152, 56, 448, 152);
const wxRect SHIM_AT(144, 0, 8, 208);
const wxRect NET_TX_AT(192, 24, 64, 16);
const wxRect DEV_TX_AT(416, 24, 64, 16);
const wxRect NET_RX_AT(296, 24, 64, 16);
const wxRect DEV_RX_AT(520, 24, 64, 16);
const wxRect NET_TX_LABEL_AT(168, 24, 24, 16);
const wxRect DEV_TX_LABEL_AT(392, 24, 24, 16);
const wxRect NET_RX_LABEL_AT(272, 24, 24, 16);
const wxRect DEV_RX_LABEL_AT(496, 24, 24, 16);
const wxRect INDICATOR_AT(152, 52, 448, 4);

// The longest text each status field shows: its room is checked against it.
const char* const STATUS_LONGEST[] = {"Status : Disconnected", ""};

// A text that sits inside a group box. On Windows a group box paints over
// sibling controls whenever it repaints alone, so there the text is the
// box's child (at the same place on the screen); GTK draws them right as
// siblings of the box.
wxStaticText* GroupText(wxStaticBox* box, wxWindowID id, const wxString& label,
                        const wxRect& frameRect, long style, const char* name) {
  const wxWindow* frame = box->GetParent();
  const wxPoint at = frame->FromDIP(frameRect.GetPosition());
  const wxSize size = frame->FromDIP(frameRect.GetSize());
#ifdef __WXMSW__
  return new wxStaticText(box, id, label, at - box->GetPosition(), size, style, name);
#else
  return new wxStaticText(box->GetParent(), id, label, at, size, style, name);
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

  // Once both bars are attached.
  FixSize();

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
  m_netGroupBox = new wxStaticBox(this, ID_NETGROUPBOX, _("BNCS Messages"), At(NET_GROUP_AT),
                                  SizeOf(NET_GROUP_AT), 0, "ID_NETGROUPBOX");
  m_netGroupBox->SetFont(ArialFont(10));
  Remember(m_netGroupBox, NET_GROUP_AT);
  m_devGroupBox = new wxStaticBox(this, ID_DEVGROUPBOX, _("Kahuna Messages"), At(DEV_GROUP_AT),
                                  SizeOf(DEV_GROUP_AT), 0, "ID_DEVGROUPBOX");
  m_devGroupBox->SetFont(ArialFont(10));
  Remember(m_devGroupBox, DEV_GROUP_AT);

  m_logo = new wxStaticBitmap(this, ID_LOGOBITMAP, wxNullBitmap, At(LOGO_AT), SizeOf(LOGO_AT), 0,
                              "ID_LOGOBITMAP");
  Remember(m_logo, LOGO_AT);

  m_listBox = new wxListBox(this, ID_LISTBOX1, At(LIST_AT), SizeOf(LIST_AT), 0, nullptr,
                            wxBORDER_NONE, wxDefaultValidator, "ID_LISTBOX1");
  m_listBox->SetFont(ArialFont(8));
  Remember(m_listBox, LIST_AT);

  m_verticalShim = new wxStaticText(this, ID_VERTICALSHIM, wxEmptyString, At(SHIM_AT),
                                    SizeOf(SHIM_AT), wxST_NO_AUTORESIZE, "ID_VERTICALSHIM");
  m_verticalShim->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  Remember(m_verticalShim, SHIM_AT);

  const long counterStyle = wxALIGN_CENTRE | wxST_NO_AUTORESIZE;
  m_netTx = GroupText(m_netGroupBox, ID_NETTX, _("00000000"), NET_TX_AT, counterStyle, "ID_NETTX");
  m_devTx = GroupText(m_devGroupBox, ID_DEVTX, _("00000000"), DEV_TX_AT, counterStyle, "ID_DEVTX");
  m_netRx = GroupText(m_netGroupBox, ID_NETRX, _("00000000"), NET_RX_AT, counterStyle, "ID_NETRX");
  m_devRx = GroupText(m_devGroupBox, ID_DEVRX, _("00000000"), DEV_RX_AT, counterStyle, "ID_DEVRX");
  const struct {
    wxStaticText* text;
    const wxRect& at;
  } counters[] = {{m_netTx, NET_TX_AT}, {m_devTx, DEV_TX_AT}, {m_netRx, NET_RX_AT},
                  {m_devRx, DEV_RX_AT}};
  for (const auto& c : counters) {
    c.text->SetFont(ArialFont(10));
    Remember(c.text, c.at);
  }

  const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
  const struct {
    wxStaticBox* box;
    long id;
    const char* label;
    const wxRect& at;
    const char* name;
  } labels[] = {
      {m_netGroupBox, ID_NETTXLABEL, "Tx ", NET_TX_LABEL_AT, "ID_NETTXLABEL"},
      {m_devGroupBox, ID_DEVTXLABEL, "Tx ", DEV_TX_LABEL_AT, "ID_DEVTXLABEL"},
      {m_netGroupBox, ID_NETRXLABEL, "Rx ", NET_RX_LABEL_AT, "ID_NETRXLABEL"},
      {m_devGroupBox, ID_DEVRXLABEL, "Rx ", DEV_RX_LABEL_AT, "ID_DEVRXLABEL"},
  };
  for (const auto& l : labels) {
    wxStaticText* label = GroupText(l.box, l.id, wxGetTranslation(l.label), l.at, labelStyle, l.name);
    label->SetFont(ArialFont(10));
    Remember(label, l.at);
  }

  m_indicator = new wxStaticText(this, ID_STATICTEXT1, wxEmptyString, At(INDICATOR_AT),
                                 SizeOf(INDICATOR_AT), 0, "ID_STATICTEXT1");
  Remember(m_indicator, INDICATOR_AT);
}

wxPoint zelvanorFrame::At(const wxRect& dips) const { return FromDIP(dips.GetPosition()); }

wxSize zelvanorFrame::SizeOf(const wxRect& dips) const { return FromDIP(dips.GetSize()); }

void zelvanorFrame::Remember(wxWindow* control, const wxRect& dips) {
  m_placements.push_back(Placement{control, dips, control->GetFont().GetFractionalPointSize()});
}

// The controls again where the layout puts them, for the DPI the window has
// now: a window that moves to a screen of another DPI gets its fonts and its
// logo redrawn by the GUI library, but its controls stay where they were.
void zelvanorFrame::PlaceControls() {
  for (const Placement& p : m_placements) {
    wxPoint at = At(p.dips);
    // A group box's texts are its children on Windows.
    if (p.control->GetParent() != this) at -= p.control->GetParent()->GetPosition();
    p.control->SetSize(wxRect(at, SizeOf(p.dips)));
  }
}

// GTK and Windows keep the menu bar and the status bar outside the client
// area, and their heights and the frame borders differ from system to
// system, so the frame is sized from the client area (once both bars are
// attached) and then fixed at whatever outer size that gives.
void zelvanorFrame::FixSize() {
  FitTexts();
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  int widths[2] = {FromDIP(STATUS_CONNECTION_WIDTH), -1};
  m_statusBar->SetStatusWidths(2, widths);
  SetClientSize(FromDIP(wxSize(CLIENT_WIDTH, CLIENT_HEIGHT)));
  SetSizeHints(GetSize(), GetSize());
}

// Glyphs are fitted to whole pixels, so a text in points is not always its
// 96-dpi width times the scale: the counters, which fill their place at 96
// dpi, come out a few pixels too wide at 192 under some fonts. Such a text's
// font is made smaller by half points until the text fits; at the next DPI
// every font starts from its own size again.
void zelvanorFrame::FitTexts() {
  for (const Placement& p : m_placements) {
    const wxString label = p.control->GetLabel();
    if (label.empty()) continue;
    wxFont font = p.control->GetFont();
    if (font.GetFractionalPointSize() != p.points) {
      font.SetFractionalPointSize(p.points);
      p.control->SetFont(font);
    }
    const int room = p.control->GetSize().x;
    while (p.control->GetTextExtent(label).x > room && font.GetFractionalPointSize() > 6) {
      font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
      p.control->SetFont(font);
    }
  }
}

void zelvanorFrame::OnDpiChanged(wxDPIChangedEvent& event) {
  PlaceControls();
  FixSize();
  event.Skip();
}

// One line per control that shows text: its size, the size of the longest
// text it shows in its font, and where it ends in the client area; then one
// per status field. Nothing more than what the GUI library measures.
wxString zelvanorFrame::LayoutReport() const {
  const wxSize client = GetClientSize();
  const wxSize dpi = GetDPI();
  wxString report = wxString::Format("layout dpi %d client %dx%d\n", dpi.y, client.x, client.y);
  for (const Placement& p : m_placements) {
    const wxString label = p.control->GetLabel();
    const wxSize text = label.empty() ? wxSize(0, 0) : p.control->GetTextExtent(label);
    const wxRect rect(p.control->GetParent() == this
                          ? p.control->GetPosition()
                          : p.control->GetPosition() + p.control->GetParent()->GetPosition(),
                      p.control->GetSize());
    report += wxString::Format("layout control %s size %dx%d text %dx%d end %d,%d \"%s\"\n",
                               p.control->GetName(), rect.width, rect.height, text.x, text.y,
                               rect.GetRight() + 1, rect.GetBottom() + 1, label);
  }
  for (int i = 0; i < m_statusBar->GetFieldsCount(); ++i) {
    wxRect field;
    m_statusBar->GetFieldRect(i, field);
    const wxString longest = STATUS_LONGEST[i];
    const wxSize text = longest.empty() ? wxSize(0, 0) : m_statusBar->GetTextExtent(longest);
    report += wxString::Format("layout status %d size %dx%d text %dx%d \"%s\"\n", i, field.width,
                               field.height, text.x, text.y, longest);
  }
  return report + "layout end\n";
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
  int widths[2] = {FromDIP(STATUS_CONNECTION_WIDTH), -1};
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
  Bind(wxEVT_DPI_CHANGED, &zelvanorFrame::OnDpiChanged, this);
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
  // Drawn for the window's DPI, and again when that changes.
  m_logo->SetBitmap(clogobundle::Make());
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
