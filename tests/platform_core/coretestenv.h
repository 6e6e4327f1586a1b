// A fresh temporary root for each test: ZELVANOR_PREFIX, HOME and
// ZELVANOR_BUS point into it (never at the user's real ones), the port
// layer's cached prefix is forgotten, and everything is removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>

class coretest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Absolute native paths inside the temporary root.
  const std::string& root() const { return root_; }
  std::string prefix() const { return root_ + "/prefix"; }

  // Whole-file helpers on native paths.
  static std::string ReadNative(const std::string& path, bool* exists = nullptr);
  static void WriteNative(const std::string& path, const std::string& bytes);
  static void MakeDirs(const std::string& path);

 private:
  std::string root_;
  std::string old_cwd_;
};
