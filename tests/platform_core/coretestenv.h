// A fresh temporary root for each test of the port layer core: ZELVANOR_PREFIX,
// HOME and ZELVANOR_BUS point into it (never at the user's real ones), the
// port layer's cached prefix is forgotten, and everything is removed and the
// current folder restored afterwards (tests/common/freshtestroot.h).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/freshtestroot.h"
#include "tests/common/testenv.h"

class coretest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.reset(new FreshTestRoot());
    ASSERT_FALSE(root_->Path().empty());
  }
  void TearDown() override { root_.reset(); }

  // Absolute native paths inside the temporary root.
  const std::string& root() const { return root_->Path(); }
  std::string prefix() const { return root_->Prefix(); }

 private:
  std::unique_ptr<FreshTestRoot> root_;
};
