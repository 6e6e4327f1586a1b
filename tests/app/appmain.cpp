// Entry point of the driver's unit tests: makes the temporary environment,
// starts wxWidgets (GTK needs a display: CI runs the tests under Xvfb), runs
// the tests and removes the temporary folders.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "tests/app/appenv.h"

namespace {

std::string g_root;
int g_counter = 0;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

bool g_ownRoot = false;

void MakeEnvironment() {
  // A death test's child runs this program again: it keeps its parent's
  // folders, so that the parent can look at what the child left there.
  const char* inherited = getenv("ZV_APP_TEST_ROOT");
  if (inherited && *inherited) {
    g_root = inherited;
    // Its own bus, though: the parent waits for it and serves nothing.
    std::string bus = g_root + "/bus-" + std::to_string(getpid());
    mkdir(bus.c_str(), 0700);
    setenv("ZELVANOR_BUS", bus.c_str(), 1);
    return;
  }
  char pattern[] = "/tmp/zv-app-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) abort();
  g_root = made;
  g_ownRoot = true;
  setenv("ZV_APP_TEST_ROOT", g_root.c_str(), 1);
  mkdir((g_root + "/prefix").c_str(), 0700);
  mkdir((g_root + "/bus").c_str(), 0700);
  mkdir((g_root + "/home").c_str(), 0700);
  mkdir((g_root + "/files").c_str(), 0700);
  setenv("ZELVANOR_PREFIX", (g_root + "/prefix").c_str(), 1);
  setenv("ZELVANOR_BUS", (g_root + "/bus").c_str(), 1);
  setenv("HOME", (g_root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root + "/home/.config").c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  // A BNCS installation (system type 2) inside the prefix.
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
}

}  // namespace

const std::string& AppTestRoot() { return g_root; }

std::string AppTestPath(const std::string& name) {
  return g_root + "/files/" + std::to_string(getpid()) + "-" + std::to_string(++g_counter) + "-" + name;
}

int main(int argc, char** argv) {
  MakeEnvironment();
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
  fflush(nullptr);
  if (g_ownRoot && chdir("/") == 0) nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  // Frames and components of the tests are released with the process, as
  // in the program itself.
  _exit(result);
}
