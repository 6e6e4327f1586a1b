/*
 * Tests the diagnostic outputs: TraceMessage, the named cdebug channel and the Diagnose levels
 * beneath them. Each test captures stderr, which stands for the debugger output, and stdout where
 * the console switch applies. The console switch, the user sink and the threshold are
 * process-wide, so each test sets them back before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cdebug.h"
#include "support/diagnostics.h"
#include "support/events.h"
#include "support/trace.h"
#include "tests/common/testenv.h"

namespace {

// Stands in for a channel owner: it keeps every callback, recording a null data pointer as
// "<null>".
struct RecordingOwner : public ccallback {
  struct Call {
    int32_t id, code, first, second, third;
    std::string text;
  };
  std::vector<Call> calls;
  int32_t OnCallback(int32_t id, int32_t code, int32_t first, int32_t second, int32_t third,
                     void* data) override {
    calls.push_back({id, code, first, second, third,
                     data != nullptr ? static_cast<const char*>(data) : "<null>"});
    return 0;
  }
};

TEST(TraceMessage, GoesToDebuggerOutputAsOneLine) {
  SetTraceToConsole(0);
  testing::internal::CaptureStdout();
  // With the console switch at 0 the text goes to stderr with one newline added.
  std::string err = CaptureStderr([] { TraceMessage("SQL : error %d: %s", 5, "busy"); });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "SQL : error 5: busy\n");
  EXPECT_EQ(out, "");
}

TEST(TraceMessage, ConsoleSwitchSendsToStandardOutput) {
  EXPECT_EQ(SetTraceToConsole(7), 7);
  testing::internal::CaptureStdout();
  std::string err = CaptureStderr([] {
    // "100%" passes as an argument, so its percent sign is printed rather than read as a format.
    TraceMessage("value %s", "100%");
    // Flushed inside the capture so the buffered stdout text is in what GetCapturedStdout returns.
    fflush(stdout);
  });
  std::string out = testing::internal::GetCapturedStdout();
  SetTraceToConsole(0);
  EXPECT_EQ(out, "value 100%\n");
  EXPECT_EQ(err, "");
}

TEST(TraceMessage, LongTextIsCutTo4095Characters) {
  SetTraceToConsole(0);
  std::string longText(10000, 'x');
  std::string err = CaptureStderr([&] { TraceMessage("%s", longText.c_str()); });
  EXPECT_EQ(err, std::string(4095, 'x') + "\n");
}

TEST(cdebug, OutputsByBitsAndOwner) {
  struct Case {
    bool withOwner;
    uint32_t bits;
    bool toDebugger;
    bool toOwner;
  };
  // Bit 1 sends to the debugger output and bit 2 to the owner's callback; the owner bit does
  // nothing without an owner.
  const Case cases[] = {
      {false, 2, false, false},  // owner output without an owner: nothing
      {true, 0, false, false},   // switched off
      {true, 1, true, false},
      {true, 2, false, true},
      {true, 3, true, true},
      {false, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "owner " << c.withOwner << " bits " << c.bits);
    RecordingOwner owner;
    cdebug channel(c.withOwner ? &owner : nullptr, "INFOTABLE", c.bits);
    std::string err =
        CaptureStderr([&] { channel.Print("Initialising file = %s", "c:\\x\\dev_001.dat"); });
    const std::string line = "INFOTABLE -> Initialising file = c:\\x\\dev_001.dat";
    EXPECT_EQ(err, c.toDebugger ? line + "\n" : "");
    if (c.toOwner) {
      ASSERT_EQ(owner.calls.size(), 1u);
      EXPECT_EQ(owner.calls[0].id, 0);
      EXPECT_EQ(owner.calls[0].code, EV_DEBUG_TEXT);
      // The owner gets id 0, EV_DEBUG_TEXT and zeros, with the line as data and no newline at its
      // end.
      EXPECT_EQ(owner.calls[0].first + owner.calls[0].second + owner.calls[0].third, 0);
      EXPECT_EQ(owner.calls[0].text, line);
    } else {
      EXPECT_TRUE(owner.calls.empty());
    }
  }
}

TEST(cdebug, SetOutputsOnlyAddsBits) {
  RecordingOwner owner;
  cdebug channel(&owner, "CIAC", 1);
  // SetOutputs ORs bits in and never clears any; without an owner, bit 2 is not taken.
  channel.SetOutputs(2);
  EXPECT_EQ(channel.Outputs(), 3u);
  channel.SetOutputs(0);
  EXPECT_EQ(channel.Outputs(), 3u);

  cdebug orphan(nullptr, "CIAC", 1);
  orphan.SetOutputs(2);
  EXPECT_EQ(orphan.Outputs(), 1u);
}

TEST(cdebug, EmptyNameHasNoPrefixAndLongTextIsCut) {
  cdebug bare(nullptr, "", 1);
  EXPECT_EQ(CaptureStderr([&] { bare.Print("%s", "plain"); }), "plain\n");

  std::string longName(500, 'n');
  cdebug named(nullptr, longName.c_str(), 1);
  std::string longText(3000, 't');
  std::string err = CaptureStderr([&] { named.Print("%s", longText.c_str()); });
  // Name cut to 127, the whole line to 1023 characters.
  const std::string prefix = std::string(127, 'n') + " -> ";
  // 1023 characters of line plus the newline.
  ASSERT_EQ(err.size(), 1024u);
  EXPECT_EQ(err.substr(0, prefix.size()), prefix);
  EXPECT_EQ(err.back(), '\n');
}

// The one diagnostics path: the level decides where a text goes, and every
// channel above feeds it.
std::vector<std::string> g_userLines;
void RecordUserLine(void* context, const char* text) {
  g_userLines.push_back(std::string(static_cast<const char*>(context)) + ":" + text);
}

TEST(Diagnostics, LevelsDecideWhereATextGoes) {
  g_userLines.clear();
  char first[] = "first", second[] = "second";
  SetDiagUserSink(&RecordUserLine, first);
  cdebug channel(nullptr, "CH", 1);
  std::string err = CaptureStderr([&] {
    Diagnose(DIAG_USER, "for the list");
    TraceMessage("traced");
    channel.Print("debug");
    // Diagnose writes the text as given, adding no newline, while TraceMessage and Print add one.
    Diagnose(DIAG_DEBUG, "raw\n");
  });
  // The user's lines never reach the debugger output, nor the others the list.
  EXPECT_EQ(err, "traced\nCH -> debug\nraw\n");
  EXPECT_EQ(g_userLines, std::vector<std::string>{"first:for the list"});

  // A newer owner's sink stays when an older owner clears its own.
  SetDiagUserSink(&RecordUserLine, second);
  // Clearing takes effect only when its context is the current sink's.
  ClearDiagUserSink(first);
  Diagnose(DIAG_USER, "still shown");
  ClearDiagUserSink(second);
  Diagnose(DIAG_USER, "nowhere");
  EXPECT_EQ(g_userLines.back(), "second:still shown");
  EXPECT_EQ(g_userLines.size(), 2u);

  // Below the threshold nothing goes out.
  SetDiagThreshold(DIAG_TRACE);
  err = CaptureStderr([&] {
    channel.Print("dropped");
    TraceMessage("kept");
  });
  // Set back so later tests see debug output.
  SetDiagThreshold(DIAG_DEBUG);
  EXPECT_EQ(err, "kept\n");
}

}  // namespace
