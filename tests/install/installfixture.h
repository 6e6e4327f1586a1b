// Every test runs against its own fresh installation: a temporary
// ZELVANOR_PREFIX, HOME and ZELVANOR_BUS (tests/common/freshtestroot.h), no
// CC_ROOT or CC_SYSTEM, and the port layer told to forget the previous prefix.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/freshtestroot.h"
#include "tests/common/testenv.h"

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The native path of a Windows path under the prefix.
  static std::string Native(const char* path);
  static bool Exists(const char* path);
  // The value of an INI key, or "<missing>".
  static std::string Ini(const char* file, const char* section, const char* key);
  // Writes bytes into a file, creating its folders.
  static void WriteFile(const char* path, const std::string& bytes);
  // Creates folders and an SQLite file holding the named-parameter table
  // `table` and the rows given as (section, parameter, value) triples.
  static void MakeDatabase(const char* path, const char* table,
                           const std::vector<std::vector<std::string>>& rows);
  // Value of a named parameter straight from the file, "<missing>" if none.
  static std::string DatabaseValue(const char* path, const char* table, const char* section,
                                   const char* param);
  // A maker's installation: install.sql naming base and current system, and
  // the folders below it.
  static void MakeInstallDatabase(const char* base, const char* current);

  std::unique_ptr<FreshTestRoot> root_;
};
