// The main window on its own, with no driver behind it: where its controls
// and menus are, and what it shows when the driver tells it the connection,
// the title and the switches; its stored position. (The message list has
// tests of its own; what the driver does is tested headless.)
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "app/zelvanorFrame.h"
#include "tests/app/appenv.h"

namespace {

wxWindow* Control(zelvanorFrame* frame, const char* name) {
  return wxWindow::FindWindowByName(name, frame);
}

// A menu item by its menu's and its own label, mnemonics left out.
wxMenuItem* MenuItem(zelvanorFrame* frame, const char* menu, const char* item) {
  wxMenuBar* bar = frame->GetMenuBar();
  int id = bar->FindMenuItem(menu, item);
  return id == wxNOT_FOUND ? nullptr : bar->FindItem(id);
}

// Frames made by a test go when it ends, so that their timers stop.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = new zelvanorFrame(nullptr, wxID_ANY); }
  void TearDown() override { delete frame_; }
  zelvanorFrame* frame_ = nullptr;
};

// ------------------------------------------------------------------ layout

TEST_F(Frame, ControlsSitWhereTheLayoutPutsThem) {
  frame_->Show();
  EXPECT_EQ(frame_->GetClientSize(), wxSize(602, 248));
  EXPECT_EQ(frame_->GetMinSize(), frame_->GetSize());
  EXPECT_EQ(frame_->GetMaxSize(), frame_->GetSize());
  EXPECT_EQ(frame_->GetTitle(), "wxWidgets app");
  EXPECT_EQ(frame_->GetName(), "wxID_ANY");
  const struct {
    const char* name;
    int x, y, width, height;
    const char* label;  // nullptr: not checked
    int points;         // 0: no font of its own
  } cases[] = {
      {"ID_NETGROUPBOX", 160, 0, 208, 48, "BNCS Messages", 10},
      {"ID_DEVGROUPBOX", 384, 0, 208, 48, "Kahuna Messages", 10},
      {"ID_LOGOBITMAP", 0, 0, 144, 208, nullptr, 0},
      {"ID_LISTBOX1", 152, 56, 448, 152, nullptr, 8},
      {"ID_VERTICALSHIM", 144, 0, 8, 208, "", 0},
      {"ID_NETTX", 192, 24, 64, 16, "00000000", 10},
      {"ID_DEVTX", 416, 24, 64, 16, "00000000", 10},
      {"ID_NETRX", 296, 24, 64, 16, "00000000", 10},
      {"ID_DEVRX", 520, 24, 64, 16, "00000000", 10},
      {"ID_NETTXLABEL", 168, 24, 24, 16, "Tx ", 10},
      {"ID_DEVTXLABEL", 392, 24, 24, 16, "Tx ", 10},
      {"ID_NETRXLABEL", 272, 24, 24, 16, "Rx ", 10},
      {"ID_DEVRXLABEL", 496, 24, 24, 16, "Rx ", 10},
      {"ID_STATICTEXT1", 152, 52, 448, 4, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wxWindow* w = Control(frame_, c.name);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetPosition(), wxPoint(c.x, c.y));
    EXPECT_EQ(w->GetSize(), wxSize(c.width, c.height));
    if (c.label) {
      EXPECT_EQ(w->GetLabel(), c.label);
    }
    if (c.points) {
      EXPECT_EQ(w->GetFont().GetPointSize(), c.points);
      EXPECT_EQ(w->GetFont().GetFaceName(), "Arial");
    }
  }
  wxStatusBar* bar = frame_->GetStatusBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(Control(frame_, "ID_STATUSBAR1"), bar);
  // The connection, then the tally at a glance.
  EXPECT_EQ(bar->GetFieldsCount(), 2);
}

// A window that moves to a screen of another DPI gets its fonts redrawn by
// the GUI library but not its controls moved: the frame lays them out again
// and fixes its size anew. (GTK's pixels do not depend on the DPI, so here
// the layout it comes back to is the 96-dpi one.)
TEST_F(Frame, AChangeOfDpiLaysTheControlsOutAgain) {
  frame_->Show();
  wxWindow* counter = Control(frame_, "ID_NETTX");
  wxWindow* list = Control(frame_, "ID_LISTBOX1");
  ASSERT_TRUE(counter && list);
  const wxRect counterAt = counter->GetRect(), listAt = list->GetRect();
  const wxSize frameSize = frame_->GetSize();
  counter->SetSize(wxRect(1, 1, 10, 10));
  list->SetSize(wxRect(5, 5, 50, 50));
  frame_->SetSizeHints(wxDefaultSize, wxDefaultSize);
  frame_->SetSize(frameSize + wxSize(40, 30));

  wxDPIChangedEvent event(wxSize(96, 96), wxSize(192, 192));
  event.SetEventObject(frame_);
  frame_->ProcessWindowEvent(event);
  EXPECT_EQ(counter->GetRect(), counterAt);
  EXPECT_EQ(list->GetRect(), listAt);
  EXPECT_EQ(frame_->GetClientSize(), wxSize(602, 248));
  EXPECT_EQ(frame_->GetMinSize(), frame_->GetSize());
  EXPECT_EQ(frame_->GetMaxSize(), frame_->GetSize());
}

TEST_F(Frame, MenusCarryTheirLabelsHelpAndKinds) {
  wxMenuBar* bar = frame_->GetMenuBar();
  const char* const menus[] = {"&File", "&Options", "&Tools", "&Help"};
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bar->GetMenuLabel(i), menus[i]);
  const struct {
    size_t menu, position;
    const char* label;
    const char* help;
    wxItemKind kind;
  } items[] = {
      {0, 0, "&Quit\tAlt-F4", "Quit the application", wxITEM_NORMAL},
      {1, 0, "&Enable ME Banks", "", wxITEM_CHECK},
      {2, 0, "&Diagnostics", "Toggles diagnostic information on and off", wxITEM_CHECK},
      {2, 1, "&Logging", "Toggles logging on and off", wxITEM_CHECK},
      {2, 2, "Capture &Data", "", wxITEM_CHECK},
      {2, 3, "", "", wxITEM_SEPARATOR},
      {2, 4, "Clear &List Box", "Clears the List Box", wxITEM_NORMAL},
      {2, 5, "Clear &Counters", "Clears the TxRx Counters", wxITEM_NORMAL},
      {3, 0, "&About\tF1", "Show info about this application", wxITEM_NORMAL},
  };
  size_t counts[4] = {};
  std::set<int> ids;
  for (const auto& i : items) {
    SCOPED_TRACE(std::string(menus[i.menu]) + " " + std::to_string(i.position));
    ++counts[i.menu];
    wxMenuItem* item = bar->GetMenu(i.menu)->FindItemByPosition(i.position);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetKind(), i.kind);
    if (i.kind == wxITEM_SEPARATOR) continue;
    EXPECT_EQ(item->GetItemLabel(), i.label);
    EXPECT_EQ(item->GetHelp(), i.help);
    // Each command reaches its own handler.
    EXPECT_TRUE(ids.insert(item->GetId()).second) << "the same id twice";
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bar->GetMenu(i)->GetMenuItemCount(), counts[i]);
}

// ------------------------------------------------- what the driver shows

TEST_F(Frame, ConnectionShowsInTheIndicatorAndTheStatus) {
  wxWindow* indicator = Control(frame_, "ID_STATICTEXT1");
  ASSERT_TRUE(indicator);
  const struct {
    bool connected;
    wxColour colour;
    const char* status;
  } steps[] = {
      {true, wxColour(0, 255, 0), "Status : Connected"},
      {false, wxColour(255, 0, 0), "Status : Disconnected"},
      {false, wxColour(255, 0, 0), "Status : Disconnected"},
      {true, wxColour(0, 255, 0), "Status : Connected"},
  };
  for (const auto& s : steps) {
    frame_->ShowConnection(s.connected);
    EXPECT_EQ(indicator->GetBackgroundColour(), s.colour) << s.connected;
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(0), s.status);
  }
  // The tally has a field of its own, beside the connection's.
  frame_->ShowTally("On air: 5, 41 | Latency 0.4 ms, p99 1.2 ms");
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(0), "Status : Connected");
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(1), "On air: 5, 41 | Latency 0.4 ms, p99 1.2 ms");
  frame_->ShowConnection(false);
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(1), "On air: 5, 41 | Latency 0.4 ms, p99 1.2 ms");
}

TEST_F(Frame, TitleIsShownByteForByteAsLatin1) {
  const struct {
    const char* bytes;
    const wchar_t* shown;
  } cases[] = {
      {"zelvanor : V1.0.5.0 : WS 0 : DEV 101 : IP 0.0.0.0,50009 : TxRx",
       L"zelvanor : V1.0.5.0 : WS 0 : DEV 101 : IP 0.0.0.0,50009 : TxRx"},
      {"100% %s \xe9\xff", L"100% %s \u00e9\u00ff"},
      {"", L""},
      {nullptr, L""},
  };
  for (const auto& c : cases) {
    frame_->ShowTitle(c.bytes);
    EXPECT_EQ(frame_->GetTitle(), wxString(c.shown));
  }
}

// Every combination, so that no item follows another's switch; logging can
// be switched only while diagnostics are on.
TEST_F(Frame, SwitchesSetTheirCheckMarksAndLoggingNeedsDiagnostics) {
  wxMenuItem* diagnostics = MenuItem(frame_, "Tools", "Diagnostics");
  wxMenuItem* logging = MenuItem(frame_, "Tools", "Logging");
  wxMenuItem* capture = MenuItem(frame_, "Tools", "Capture Data");
  wxMenuItem* meBanks = MenuItem(frame_, "Options", "Enable ME Banks");
  ASSERT_TRUE(diagnostics && logging && capture && meBanks);
  for (int bits = 0; bits < 16; ++bits) {
    SCOPED_TRACE(bits);
    cdriverswitches switches;
    switches.diagnostics = bits & 1;
    switches.logging = bits & 2;
    switches.capture = bits & 4;
    switches.meBanks = bits & 8;
    frame_->ShowSwitches(switches);
    EXPECT_EQ(diagnostics->IsChecked(), switches.diagnostics);
    EXPECT_EQ(logging->IsChecked(), switches.logging);
    EXPECT_EQ(capture->IsChecked(), switches.capture);
    EXPECT_EQ(meBanks->IsChecked(), switches.meBanks);
    EXPECT_EQ(logging->IsEnabled(), switches.diagnostics);
    EXPECT_TRUE(diagnostics->IsEnabled() && capture->IsEnabled() && meBanks->IsEnabled());
  }
}

// ---------------------------------------------------------------- position

std::unique_ptr<wxConfig> PositionStore() {
  return std::unique_ptr<wxConfig>(new wxConfig("zelvanor", "tavrine", wxEmptyString,
                                                wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}

// The position is read as the driver is attached and written as it leaves,
// never before it was read: a stop signal may come that early, and would
// otherwise overwrite the stored place with wherever the toolkit put the
// window.
TEST_F(Frame, PositionIsKeptOnlyOnceLoaded) {
  PositionStore()->DeleteAll();
  frame_->Show();
  frame_->Move(40, 30);
  frame_->Leaving();
  EXPECT_FALSE(PositionStore()->HasEntry("ScreenPosX"));
  EXPECT_FALSE(PositionStore()->HasEntry("ScreenPosY"));

  frame_->Attach(nullptr);
  EXPECT_EQ(frame_->GetPosition(), wxPoint(150, 100)) << "the place with nothing stored";
  frame_->Move(320, 240);
  frame_->Leaving();
  long x = 0, y = 0;
  EXPECT_TRUE(PositionStore()->Read("ScreenPosX", &x));
  EXPECT_TRUE(PositionStore()->Read("ScreenPosY", &y));
  EXPECT_EQ(wxPoint(x, y), wxPoint(320, 240));

  std::unique_ptr<zelvanorFrame> next(new zelvanorFrame(nullptr, wxID_ANY));
  next->Attach(nullptr);
  EXPECT_EQ(next->GetPosition(), wxPoint(320, 240));
}

}  // namespace
