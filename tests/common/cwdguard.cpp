#include "tests/common/cwdguard.h"

#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

CwdGuard::CwdGuard() {
  char buffer[PATH_MAX];
  saved_ = getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
  // Without a known folder there is nothing to restore.
  restored_ = saved_.empty();
}

CwdGuard::~CwdGuard() { Restore(); }

void CwdGuard::Restore() {
  if (restored_) return;
  restored_ = true;
  if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
}
