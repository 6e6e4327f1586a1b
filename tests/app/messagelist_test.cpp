// The message list at display rate: a line the driver shows waits for the
// next tick of the window's line timer, and the lines of one tick go in
// together, leaving the list as if they had been added one by one (the
// newest 101, the newest selected). A window nobody can see gets nothing
// until it shows again, and then the newest lines.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "app/zelvanorFrame.h"
#include "tests/app/appenv.h"

namespace {

// Counts the ticks of one frame's line timer as they arrive, before the
// frame handles them; `onTick` looks at the window just before each one.
class LineTicks : public wxEventFilter {
 public:
  explicit LineTicks(wxWindow* frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }
  ~LineTicks() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_TIMER && event.GetEventObject() == frame_ &&
        static_cast<wxTimerEvent&>(event).GetInterval() == zelvanorFrame::LINE_INTERVAL_MS) {
      ++count_;
      if (onTick) onTick();
    }
    return Event_Skip;
  }

  // Runs the loop until the next tick has been handled (the loop looks at
  // the count only after the frame's handler has returned).
  bool Wait() {
    const int until = count_ + 1;
    return RunEventsUntil([&] { return count_ >= until; });
  }

  std::function<void()> onTick;

 private:
  wxWindow* frame_;
  int count_ = 0;
};

// The frame starts hidden, as the program's does until the driver has
// started.
class MessageList : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new zelvanorFrame(nullptr, wxID_ANY);
    list_ = dynamic_cast<wxListBox*>(wxWindow::FindWindowByName("ID_LISTBOX1", frame_));
    ASSERT_TRUE(list_);
    ticks_.reset(new LineTicks(frame_));
  }
  void TearDown() override {
    ticks_.reset();
    delete frame_;
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < list_->GetCount(); ++i)
      lines.push_back(std::string(list_->GetString(i).mb_str(wxConvISO8859_1)));
    return lines;
  }

  // Shows lines first..last-1 as "line <n>".
  void ShowLines(int first, int last) {
    for (int i = first; i < last; ++i) frame_->ShowLine(("line " + std::to_string(i)).c_str());
  }
  static std::vector<std::string> Lines(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i < last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
  }

  zelvanorFrame* frame_ = nullptr;
  wxListBox* list_ = nullptr;
  std::unique_ptr<LineTicks> ticks_;
};

TEST_F(MessageList, LinesWaitForTheNextTickAndGoInTogether) {
  frame_->Show();
  frame_->ShowLine("a");
  frame_->ShowLine("b");
  frame_->ShowLine("c");
  EXPECT_EQ(list_->GetCount(), 0u) << "no tick has come yet";
  std::vector<unsigned> countsBeforeTicks;
  ticks_->onTick = [&] { countsBeforeTicks.push_back(list_->GetCount()); };
  ASSERT_TRUE(ticks_->Wait());
  EXPECT_EQ(countsBeforeTicks, std::vector<unsigned>{0u});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list_->GetSelection(), 2);
}

TEST_F(MessageList, LinesOfOneTickLeaveTheListAsOneByOne) {
  frame_->Show();
  const struct {
    int before;  // lines in the list already
    int added;   // lines that go in at one tick
  } cases[] = {{0, 0},   {0, 1},     {0, 101},   {0, 102},   {0, 300}, {50, 40}, {50, 51},
               {50, 52}, {101, 1},   {101, 100}, {101, 101}, {101, 250}, {30, 0}, {150, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " lines, then " + std::to_string(c.added));
    list_->Clear();
    // The timer runs only while lines wait: no line, no tick.
    ShowLines(0, c.before);
    if (c.before) {
      ASSERT_TRUE(ticks_->Wait());
    }
    ShowLines(c.before, c.before + c.added);
    if (c.added) {
      ASSERT_TRUE(ticks_->Wait());
    }

    const int total = c.before + c.added;
    const int first = total > zelvanorFrame::LIST_LIMIT ? total - zelvanorFrame::LIST_LIMIT : 0;
    EXPECT_EQ(Shown(), Lines(first, total));
    EXPECT_EQ(list_->GetSelection(), total ? total - first - 1 : wxNOT_FOUND);
  }
}

// Every byte is a character of Latin-1, so no text turns into an empty or
// cut line, and a '%' is just a character.
TEST_F(MessageList, TextsShowByteForByteAsLatin1) {
  frame_->Show();
  const struct {
    const char* bytes;
    const wchar_t* shown;
  } cases[] = {
      {"100%s literal %d%%n", L"100%s literal %d%%n"},
      {"caf\xe9 \xb0""C", L"caf\u00e9 \u00b0C"},
      {"\xc3\x28 not UTF-8", L"\u00c3( not UTF-8"},
      {"\xff\x80\xa0 end", L"\u00ff\u0080\u00a0 end"},
      {"", L""},
      {nullptr, L""},
  };
  for (const auto& c : cases) frame_->ShowLine(c.bytes);
  ASSERT_TRUE(ticks_->Wait());
  ASSERT_EQ(list_->GetCount(), sizeof cases / sizeof cases[0]);
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    EXPECT_EQ(list_->GetString(i), wxString(cases[i].shown)) << i;
}

// The program shows its window only once the driver has started: the lines
// of the start-up wait for it. (A Hide soon after a Show is no test of this
// under GTK: the late map event of the Show marks the window shown again.)
TEST_F(MessageList, AWindowNotYetShownGetsNothingUntilShownThenTheNewest) {
  ShowLines(0, 150);
  ASSERT_TRUE(ticks_->Wait());
  EXPECT_EQ(list_->GetCount(), 0u);
  frame_->Show();
  ASSERT_TRUE(RunEventsUntil([&] { return list_->GetCount() > 0; }));
  EXPECT_EQ(Shown(), Lines(49, 150));
  EXPECT_EQ(list_->GetSelection(), 100);
}

// Under Xvfb without a window manager nobody grants the request, and the
// window never reports itself iconized; the case runs where one does.
TEST_F(MessageList, AnIconizedWindowGetsNothingUntilRestoredThenTheNewest) {
  frame_->Show();
  auto iconize = [&](bool iconized) {
    frame_->Iconize(iconized);
    return RunEventsUntil([&] { return frame_->IsIconized() == iconized; }, 1000);
  };
  if (!iconize(true)) GTEST_SKIP() << "no window manager iconizes the window on this display";
  ASSERT_TRUE(iconize(false));
  frame_->ShowLine("line 0");
  ASSERT_TRUE(ticks_->Wait());

  ASSERT_TRUE(iconize(true));
  ShowLines(1, 151);
  ASSERT_TRUE(ticks_->Wait());
  EXPECT_EQ(Shown(), Lines(0, 1));

  frame_->Iconize(false);
  ASSERT_TRUE(RunEventsUntil([&] { return list_->GetCount() > 1; }));
  EXPECT_EQ(Shown(), Lines(50, 151));
  EXPECT_EQ(list_->GetSelection(), 100);
}

// Clearing the list drops the lines still waiting as well: what the user
// cleared does not come back at the next tick.
TEST_F(MessageList, ClearingTheListDropsTheWaitingLines) {
  frame_->Show();
  const int clear = frame_->GetMenuBar()->FindMenuItem("Tools", "Clear List Box");
  ASSERT_NE(clear, wxNOT_FOUND);
  frame_->ShowLine("shown");
  ASSERT_TRUE(ticks_->Wait());
  frame_->ShowLine("waiting");
  wxCommandEvent command(wxEVT_MENU, clear);
  frame_->ProcessWindowEvent(command);
  EXPECT_EQ(list_->GetCount(), 0u);
  ASSERT_TRUE(ticks_->Wait());
  EXPECT_EQ(list_->GetCount(), 0u);
  frame_->ShowLine("after");
  ASSERT_TRUE(ticks_->Wait());
  EXPECT_EQ(Shown(), std::vector<std::string>{"after"});
}

}  // namespace
