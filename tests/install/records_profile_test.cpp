// The numbered record tables in profile mode: the settings database reaches
// the INI files through a device profile, which the installation's library
// hands it (bncs/installhooks.h).
#include <gtest/gtest.h>

#include <string>

#include "bncs/installhooks.h"
#include "storage/cdatabase.h"
#include "tests/storage/storage_env.h"

namespace {

// Profile mode: the device profile of the table number names the INI file
// of each field (section "Database", key "DatabaseFile_N").
TEST(RecordsProfile, DbxFieldsInIniFiles) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  // A fresh workstation: the device files live in the Windows folder.
  WriteNativeFile(DriveC("windows/DEV_012.INI"),
            "[Database]\r\nDatabaseFile_1=c:\\data\\dbx1.ini\r\nDatabaseFile_2=NONE\r\n");
  MakeNativeFolders(DriveC("data"));
  InstallSystemLookups();
  cdatabase db;
  EXPECT_EQ(0, db.OpenDatabase(nullptr, DB_KIND_PROFILE, ""));
  EXPECT_EQ(0, db.WriteField(12, 1, 3, "three"));
  EXPECT_EQ(0, db.WriteField(12, 1, 1, "one"));
  EXPECT_EQ(0, db.WriteField(12, 1, 2, "two"));
  std::string ini = ReadNativeFile(DriveC("data/dbx1.ini"));
  EXPECT_NE(std::string::npos, ini.find("[Database_1]")) << ini;
  EXPECT_NE(std::string::npos, ini.find("0003=three")) << ini;
  char dest[ZV_DB_TEXT_SIZE];
  EXPECT_EQ(1, db.ReadField(12, 1, 3, dest));
  EXPECT_STREQ("three", dest);
  EXPECT_EQ(2, db.FindField(12, 1, "two"));
  EXPECT_EQ(-1, db.FindField(12, 1, "absent"));
  // The search wrote nothing for the keys it missed.
  EXPECT_EQ(std::string::npos, ReadNativeFile(DriveC("data/dbx1.ini")).find("0004"));
  EXPECT_EQ(1, db.ReadField(12, 1, 9, dest));
  EXPECT_STREQ("- - -", dest);
  // A field whose file is "NONE" (or not named) is not stored anywhere.
  EXPECT_EQ(0, db.WriteField(12, 2, 1, "x"));
  EXPECT_EQ(0, db.ReadField(12, 2, 1, dest));
  EXPECT_STREQ("- - -", dest);
  EXPECT_EQ(-1, db.FindField(12, 2, "x"));
  // Named parameters and the other families do nothing in this mode.
  EXPECT_EQ(0, db.SetParam("P", "S", "K", "v"));
  EXPECT_EQ(0, db.WriteIgnEntry(2, 1, 1, "x"));
  db.CloseDatabase();
}

}  // namespace
