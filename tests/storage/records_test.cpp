// Numbered record tables DBX, IGN and CPM in SQLite files. (Their profile
// mode, on INI files reached through the device profile, is tested with the
// device profile: tests/install/records_profile_test.cpp.)
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "storage/cdatabase.h"
#include "tests/storage/storage_env.h"

namespace {

class RecordsTest : public ::testing::Test {
 protected:
  // Each test gets its own file, named from the test's name under rec/, so tests never share rows.
  // The tables follow the naming the calls below rely on: DBX_007 is DBX table 7, with columns db0
  // to db9 as field numbers 0 to 9, and IGN_002 and CPM_003 are tables 2 and 3. Table x is never
  // written by the code under test; it still existing after the quoted texts are written shows
  // they were stored as data and not run as SQL.
  void SetUp() override {
    name_ = std::string("rec/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            ".sql";
    file_ = DriveC(name_);
    RunSql(file_,
           "create table DBX_007(idx integer, tad integer, db0 text, db1 text, db2 text, db3 text,"
           " db4 text, db5 text, db6 text, db7 text, db8 text, db9 text);"
           "create table IGN_002(idx integer, tad integer, dly integer, app text);"
           "create table CPM_003(idx integer, tad integer, bmp text, app text);"
           "create table x(a integer);");
    // The database is opened through the drive path, while RunSql used the native one; both reach
    // the same file. A return of 1 means opened.
    ASSERT_EQ(1, db_.OpenDatabase(nullptr, DB_KIND_SQLITE, (TestDriveC() + "/" + name_).c_str()));
  }
  std::string name_, file_;
  cdatabase db_;
};

TEST_F(RecordsTest, DbxFieldsRoundTripAnyText) {
  const char* texts[] = {"O'Neil", "'; drop table x; --", "a''b", "''", "plain", ""};
  int idx = 1;
  // Each text gets its own record, idx 1 to 6, including the empty string and texts made of
  // quotes. It must come back unchanged from ReadField and be found again by FindField.
  for (const char* t : texts) {
    EXPECT_EQ(SQLITE_OK, db_.WriteField(7, 3, idx, t)) << t;
    char dest[ZV_DB_TEXT_SIZE] = "";
    EXPECT_EQ(1, db_.ReadField(7, 3, idx, dest)) << t;
    EXPECT_STREQ(t, dest);
    EXPECT_EQ(idx, db_.FindField(7, 3, t)) << t;
    ++idx;
  }
  // The update path: another field of an existing record, then the same one.
  EXPECT_EQ(SQLITE_OK, db_.WriteField(7, 9, 1, "nine's"));
  EXPECT_EQ(SQLITE_OK, db_.WriteFieldInt(7, 3, 1, -12));
  char dest[ZV_DB_TEXT_SIZE];
  EXPECT_EQ(1, db_.ReadField(7, 9, 1, dest));
  EXPECT_STREQ("nine's", dest);
  EXPECT_EQ(1, db_.ReadField(7, 3, 1, dest));
  EXPECT_STREQ("-12", dest);
  // Updates change fields in place: six records were written and there are six rows.
  // WriteFieldInt's number reads back as the text -12.
  EXPECT_EQ(6, CountRows(file_, "DBX_007"));
  EXPECT_TRUE(TableExists(file_, "x"));

  // Not present: "!!!" and 0; a field never written reads "NULL".
  EXPECT_EQ(0, db_.ReadField(7, 3, 99, dest));
  EXPECT_STREQ("!!!", dest);
  EXPECT_EQ(1, db_.ReadField(7, 5, 1, dest));
  EXPECT_STREQ("NULL", dest);
  EXPECT_EQ(-1, db_.FindField(7, 3, "nothing"));
  // Missing table.
  EXPECT_EQ(SQLITE_ERROR, db_.WriteField(8, 0, 1, "x"));
  EXPECT_EQ(0, db_.ReadField(8, 0, 1, dest));
  EXPECT_STREQ("!!!", dest);
}

TEST_F(RecordsTest, InvalidDbxArgumentsTouchNothing) {
  struct Case {
    int table, field, idx;
  } cases[] = {{0, 0, 1}, {1000, 0, 1}, {7, -1, 1}, {7, 10, 1}, {7, 0, 0}, {7, 0, 4097}};
  for (const Case& c : cases) {
    EXPECT_EQ(0, db_.WriteField(c.table, c.field, c.idx, "x"));
    char dest[ZV_DB_TEXT_SIZE] = "before";
    EXPECT_EQ(0, db_.ReadField(c.table, c.field, c.idx, dest));
    // Invalid arguments clear the destination to an empty string, which sets them apart from an
    // absent record's "!!!".
    EXPECT_STREQ("", dest);
  }
  EXPECT_EQ(0, db_.WriteField(7, 0, 1, nullptr));
  EXPECT_EQ(-1, db_.FindField(1000, 0, "x"));
  EXPECT_EQ(-1, db_.FindField(7, 10, "x"));
  EXPECT_EQ(0, CountRows(file_, "DBX_007"));
  // A text over the limit is refused, not cut.
  std::string big(600, 'b');
  EXPECT_EQ(SQLITE_TOOBIG, db_.WriteField(7, 0, 1, big.c_str()));
  EXPECT_EQ(0, CountRows(file_, "DBX_007"));
}

TEST_F(RecordsTest, IgnEntries) {
  EXPECT_EQ(SQLITE_OK, db_.WriteIgnEntry(2, 5, 0, "it's"));
  int delay = -1;
  char text[ZV_DB_TEXT_SIZE] = "";
  EXPECT_EQ(1, db_.ReadIgnEntry(2, 5, &delay, text));
  // A delay of 0 reads back as 1000.
  EXPECT_EQ(1000, delay);
  EXPECT_STREQ("it's", text);
  EXPECT_EQ(SQLITE_OK, db_.WriteIgnEntry(2, 5, 250, "'; drop table x; --"));
  EXPECT_EQ(1, db_.ReadIgnEntry(2, 5, &delay, text));
  EXPECT_EQ(250, delay);
  EXPECT_STREQ("'; drop table x; --", text);
  // Writing the same entry again replaced it instead of adding a row.
  EXPECT_EQ(1, CountRows(file_, "IGN_002"));
  // An absent entry returns 0 and clears both outputs.
  EXPECT_EQ(0, db_.ReadIgnEntry(2, 6, &delay, text));
  EXPECT_EQ(0, delay);
  EXPECT_STREQ("", text);
  EXPECT_TRUE(TableExists(file_, "x"));
}

TEST_F(RecordsTest, CpmEntriesMeetTheSameRecord) {
  // Rows whose idx is not their rowid: write and read go by the row number.
  RunSql(file_, "insert into CPM_003(idx,bmp,app) values(40,'b40','a40');");
  EXPECT_EQ(SQLITE_OK, db_.WriteCpmEntry(3, 7, "pic'1.bmp", "first"));
  EXPECT_EQ(SQLITE_OK, db_.WriteCpmEntry(3, 7, "pic2.bmp", "'; drop table x; --"));
  char bmp[ZV_DB_TEXT_SIZE] = "", app[ZV_DB_TEXT_SIZE] = "";
  EXPECT_EQ(1, db_.ReadCpmEntry(3, 7, bmp, app));
  EXPECT_STREQ("pic2.bmp", bmp);
  EXPECT_STREQ("'; drop table x; --", app);
  EXPECT_EQ(1, db_.ReadCpmEntry(3, 40, bmp, app));
  EXPECT_STREQ("b40", bmp);
  // Record 7 was written twice but holds one row beside the inserted one: the second write
  // replaced the first.
  EXPECT_EQ(2, CountRows(file_, "CPM_003"));
  strcpy(app, "kept");
  // An absent entry clears bmp but leaves app as it was.
  EXPECT_EQ(0, db_.ReadCpmEntry(3, 99, bmp, app));
  EXPECT_STREQ("", bmp);
  EXPECT_STREQ("kept", app);
  EXPECT_TRUE(TableExists(file_, "x"));
}

}  // namespace
