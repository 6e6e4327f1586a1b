// A drain or a hex dump adds its lines to the message list all at once; the
// list must end up as if they had been added one by one: the last 101 of
// the old and the new lines, the newest selected.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>

#include "app/zelvanorFrame.h"
#include "mixer/hexdump.h"
#include "tests/app/appenv.h"

namespace {

TEST(MessageList, LinesAddedTogetherLeaveTheListAsOneByOne) {
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  wxListBox* list = frame->MessageList();
  const struct {
    int before;  // lines in the list already
    int dumped;  // hex lines added together
  } cases[] = {{0, 1}, {0, 101}, {0, 300}, {50, 40}, {50, 51}, {50, 52}, {101, 1},
               {101, 100}, {101, 101}, {30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " lines, then " + std::to_string(c.dumped));
    list->Clear();
    std::vector<std::string> expected;
    for (int i = 0; i < c.before; ++i) {
      frame->AddMessage("line %d", i);
      expected.push_back("line " + std::to_string(i));
    }
    std::vector<unsigned char> bytes(16 * c.dumped);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i / 16);
    frame->AddHexDump(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ForEachHexLine(bytes.data(), static_cast<unsigned>(bytes.size()), 8096,
                   [&](const char* line) { expected.push_back(line); });
    if (expected.size() > 101) expected.erase(expected.begin(), expected.end() - 101);

    std::vector<std::string> shown;
    for (unsigned i = 0; i < list->GetCount(); ++i)
      shown.push_back(std::string(list->GetString(i).mb_str(wxConvISO8859_1)));
    EXPECT_EQ(shown, expected);
    if (!expected.empty()) {
      EXPECT_EQ(list->GetSelection(), static_cast<int>(expected.size()) - 1);
    }
  }
}

}  // namespace
