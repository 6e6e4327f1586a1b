// Entry point of the driver's unit tests: starts wxWidgets (GTK needs a
// display: CI runs the tests under Xvfb) in the temporary environment that
// tests/common/testenv.h made, runs the tests and removes the temporary
// folders.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/app/appenv.h"

std::string AppTestPath(const std::string& name) {
  static int counter = 0;
  // A death test's child shares this folder with its parent: the process
  // number keeps their names apart.
  const std::string folder = TestRoot() + "/files";
  mkdir(folder.c_str(), 0700);
  return folder + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + name;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (done at build time, without a display) needs no GUI.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "cannot start wxWidgets (no display?)\n");
    return 1;
  }
  int result = RUN_ALL_TESTS();
  // The tests leave their frames open; closing them here releases each
  // one's components as the program does when it ends, under the
  // sanitizers' eyes, while the files of the test root are still there.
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
