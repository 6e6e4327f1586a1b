// Every test process of the CSI tests runs on its own temporary prefix, bus
// and home, set before the port layer is first used.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/childprocess.h"

struct CsiTestEnv {
  std::string dir;
  CsiTestEnv() {
    dir = MakeTempDir("zv-csi");
    std::string home = dir + "/home";
    mkdir(home.c_str(), 0700);
    setenv("ZELVANOR_PREFIX", (dir + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (dir + "/bus").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_DATA_HOME");
  }
  ~CsiTestEnv() {
    if (!dir.empty() && dir.find("zv-csi") != std::string::npos)
      RunCommand("rm -rf '" + dir + "'");
  }
};

// One per test executable, constructed before main().
inline CsiTestEnv& TheCsiTestEnv() {
  static CsiTestEnv env;
  return env;
}
