#include "tests/common/freshtestroot.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/common/tempfolder.h"
#include "tests/common/testenv.h"

FreshTestRoot::FreshTestRoot()
    : saved_{{"ZELVANOR_PREFIX", false, ""},
             {"ZELVANOR_BUS", false, ""},
             {"HOME", false, ""},
             {"XDG_DATA_HOME", false, ""}} {
  for (Saved& s : saved_) {
    const char* value = getenv(s.name);
    s.set = value != nullptr;
    s.value = value != nullptr ? value : "";
  }
  // Beside the process's root rather than in it: a test may hand its root to
  // another user (the process's root is private to its owner).
  path_ = MakeTempFolder("case");
  if (path_.empty()) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return;
  }
  MakeFolder(path_ + "/home");
  MakeFolder(path_ + "/bus");
  setenv("ZELVANOR_PREFIX", Prefix().c_str(), 1);
  setenv("ZELVANOR_BUS", (path_ + "/bus").c_str(), 1);
  setenv("HOME", (path_ + "/home").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
#ifndef _WIN32
  port::ResetPrefixForTests();
#endif
}

FreshTestRoot::~FreshTestRoot() {
  cwd_.Restore();
  for (const Saved& s : saved_) {
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
  }
#ifndef _WIN32
  port::ResetPrefixForTests();
#endif
  RemoveTree(path_);
}
