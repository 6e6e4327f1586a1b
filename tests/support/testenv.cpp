// Gives this test process its own ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
// before anything uses the port layer, and removes them at exit.
#include "testenv.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

struct TestEnvironment {
  std::string root;
  TestEnvironment() {
    char pattern[] = "/tmp/zv-support-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    root = made;
    mkdir((root + "/prefix").c_str(), 0700);
    mkdir((root + "/bus").c_str(), 0700);
    mkdir((root + "/home").c_str(), 0700);
    setenv("ZELVANOR_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (root + "/bus").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
  }
  ~TestEnvironment() {
    if (chdir("/") == 0) nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

TestEnvironment& Environment() {
  static TestEnvironment env;
  return env;
}

// Set up at load time, before any test touches the port layer.
const bool g_ready = (Environment(), true);

}  // namespace

const std::string& TestRoot() { return Environment().root; }

std::string MakeTestFolder(const char* name) {
  static std::atomic<int> counter(0);
  std::string path = TestRoot() + "/" + name + "-" + std::to_string(++counter);
  mkdir(path.c_str(), 0700);
  return path;
}

std::string ReadNativeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool NativeExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
