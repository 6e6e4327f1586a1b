// A root of its own for one test, for tests that switch prefixes or need an
// installation nobody touched before: a new temporary folder (beside the
// process's TestRoot()) with "home" and "bus" made in it. The prefix folder
// is not made: the port layer makes it on first use, and tests watch that.
// While it lives, ZELVANOR_PREFIX, ZELVANOR_BUS and HOME point into it,
// XDG_DATA_HOME is cleared, and the port layer has forgotten the prefix it
// cached. At its end the current folder of its start is restored, so are the
// variables as they were, the port layer forgets this prefix again, and the
// folder goes (read-only folders left by a test included). On Windows the
// prefix is where the tests' own drive c: lies (TestDriveC in testenv.h).
#pragma once
#include <string>

#include "tests/common/cwdguard.h"

class FreshTestRoot {
 public:
  FreshTestRoot();
  ~FreshTestRoot();

  const std::string& Path() const { return path_; }
  std::string Prefix() const { return path_ + "/prefix"; }

 private:
  FreshTestRoot(const FreshTestRoot&) = delete;
  FreshTestRoot& operator=(const FreshTestRoot&) = delete;

  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };

  CwdGuard cwd_;
  std::string path_;
  Saved saved_[4];
};
