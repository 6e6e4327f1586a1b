// Entry point of the window's unit tests: starts wxWidgets (GTK needs a
// display: CI runs the tests under Xvfb) in the temporary environment that
// tests/common/testenv.h made, runs the tests and removes the temporary
// folders.
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/stopwatch.h>
#include <wx/toplevel.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/app/appenv.h"

// No loop runs between the tests (the program's own never starts), so each
// wait runs one of its own.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  wxStopWatch watch;
  while (!done() && watch.Time() < timeoutMs) {
    if (loop.Pending())
      loop.Dispatch();
    else
      loop.DispatchTimeout(10);
    wxTheApp->ProcessPendingEvents();
  }
  return done();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (done at build time, without a display) needs no GUI.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "cannot start wxWidgets (no display?)\n");
    return 1;
  }
  int result = RUN_ALL_TESTS();
  // A test may leave a frame open; closing them here releases each one's
  // components as the program does when it ends, under the sanitizers'
  // eyes, while the files of the test root are still there.
  while (!wxTopLevelWindows.empty()) delete wxTopLevelWindows.GetFirst()->GetData();
  fflush(nullptr);
  // _exit skips the exit handlers that would remove the test root.
  RemoveTestRoot();
#ifdef __SANITIZE_ADDRESS__
  // It skips the leak check of an ordinary exit as well.
  __lsan_do_leak_check();
#endif
  _exit(result);
}
