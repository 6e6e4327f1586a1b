/*
 * Makes a private temporary root on first use, points the prefix, bus, home and config variables
 * into it and clears the others. The header's namespace-scope initializer calls EnvironmentReady
 * in each file that includes it, so the root exists before other start-up code runs. The whole
 * tree is removed at normal exit by the process that made it.
 */
#include "fuzz/fuzzenv.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/trace.h"

namespace {

// Function-local, so that the root is there whichever file's start-up code
// asks first.
std::string& Root() {
  static std::string root;
  return root;
}
// Process id that made the root; only that process removes it.
pid_t g_owner = 0;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void RemoveRoot() {
  // A child process (none of the targets makes one) leaves the root alone.
  if (Root().empty() || getpid() != g_owner) return;
  // FTW_DEPTH visits entries before their directory, so each directory is already empty when
  // removed; FTW_PHYS keeps links from being followed.
  nftw(Root().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string Base() {
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0') return tmp;
  if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return "/tmp";
}

void MakeRoot() {
  std::string pattern = Base() + "/zv-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real directory path.
  if (mkdtemp(&pattern[0]) == nullptr) {
    perror("fuzz environment: mkdtemp");
    abort();
  }
  Root() = pattern;
  g_owner = getpid();
  const std::string home = pattern + "/home";
  mkdir(home.c_str(), 0700);
  setenv("ZELVANOR_PREFIX", (pattern + "/prefix").c_str(), 1);
  setenv("ZELVANOR_BUS", (pattern + "/bus").c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  for (const char* name : {"CC_ROOT", "CC_SYSTEM", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    unsetenv(name);
  SetTraceToConsole(1);
  atexit(RemoveRoot);
}

}  // namespace

const std::string& FuzzRoot() {
  if (Root().empty()) MakeRoot();
  return Root();
}

std::string FuzzPath(const char* name) { return FuzzRoot() + "/" + name; }

namespace fuzzenv_detail {
bool EnvironmentReady() { return !FuzzRoot().empty(); }
}  // namespace fuzzenv_detail
