// Named parameters in real SQLite files made by the tests (the program never
// creates a table).
#include "storage/cdatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "storage/csql.h"
#include "support/events.h"
#include "tests/storage/storage_env.h"

namespace {

const char* kTable =
    "create table P(idx integer, tad integer, sec text, prm text, val text);"
    "create table x(a integer); insert into x values(42);";

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("db/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            ".sql";
    file_ = DriveC(name_);
    RunSql(file_, kTable);
    ASSERT_EQ(1, db_.OpenDatabase(nullptr, DB_KIND_SQLITE, (TestDriveC() + "/" + name_).c_str()));
  }
  std::string Rows(const std::string& what) {
    return QueryOne(file_, "select " + what + " from P order by rowid;");
  }

  std::string name_, file_;
  cdatabase db_;
};

TEST_F(DatabaseTest, InsertSetsIdxToRowidAndTadToNow) {
  RunSql(file_, "insert into P(idx,sec,prm,val) values(500,'other','k','v');");
  long long before = time(nullptr);
  EXPECT_EQ(SQLITE_OK, db_.SetParam("P", "System", "Port", "5"));
  long long after = time(nullptr);
  EXPECT_EQ("1|2", Rows("rowid"));
  EXPECT_EQ("500|2", Rows("idx"));
  long long tad = atoll(QueryOne(file_, "select tad from P where rowid=2;").c_str());
  EXPECT_GE(tad, before);
  EXPECT_LE(tad, after);

  char text[ZV_DB_TEXT_SIZE] = "old";
  int value = -1;
  EXPECT_EQ(1, db_.GetParam("P", "System", "Port", text, &value));
  EXPECT_STREQ("5", text);
  EXPECT_EQ(5, value);
}

TEST_F(DatabaseTest, UpdateKeepsIdxAndSetsTad) {
  RunSql(file_, "insert into P(idx,tad,sec,prm,val) values(7,1,'S','K','a');");
  EXPECT_EQ(SQLITE_OK, db_.SetParam("P", "S", "K", "b"));
  EXPECT_EQ("7", Rows("idx"));
  EXPECT_EQ("b", Rows("val"));
  EXPECT_GT(atoll(Rows("tad").c_str()), 1000000000LL);
  EXPECT_EQ(1, CountRows(file_, "P"));
}

TEST_F(DatabaseTest, DuplicatesNullAndTextValues) {
  RunSql(file_,
         "insert into P(idx,sec,prm,val) values(1,'S','dup','first');"
         "insert into P(idx,sec,prm,val) values(2,'S','dup','second');"
         "insert into P(idx,sec,prm,val) values(3,'S','nul',NULL);"
         "insert into P(idx,sec,prm,val) values(4,'S','word','12abc');");
  char text[ZV_DB_TEXT_SIZE];
  int value = -1;
  EXPECT_EQ(1, db_.GetParam("P", "S", "dup", text, &value));
  EXPECT_STREQ("second", text);  // the last row SQLite returns
  EXPECT_EQ(1, db_.GetParam("P", "S", "nul", text, &value));
  EXPECT_STREQ("NULL", text);
  EXPECT_EQ(0, value);
  EXPECT_EQ(1, db_.GetParam("P", "S", "word", text, &value));
  EXPECT_EQ(12, value);

  EXPECT_EQ(SQLITE_OK, db_.SetParam("P", "S", "dup", "both"));
  EXPECT_EQ("both|both", QueryOne(file_, "select val from P where prm='dup';"));

  // A missing value: empty text and 0, found nothing.
  strcpy(text, "keep?");
  value = 9;
  EXPECT_EQ(0, db_.GetParam("P", "S", "none", text, &value));
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, value);
}

// A stored number beyond int reads at its ends, never wrapped into a small
// one that passes a range check (GlobalPort=4294967297 as 1).
TEST_F(DatabaseTest, NumbersBeyondIntAreHeldAtItsEnds) {
  const struct {
    const char* stored;
    int value;
  } cases[] = {
      {"2147483647", INT_MAX}, {"2147483648", INT_MAX},  {"4294967297", INT_MAX},
      {"-2147483648", INT_MIN}, {"-4294967297", INT_MIN}, {"99999999999999999999", INT_MAX},
      {" 50009 ", 50009},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SQLITE_OK, db_.SetParam("P", "System", "GlobalPort", c.stored));
    char text[ZV_DB_TEXT_SIZE];
    int value = 0;
    EXPECT_EQ(1, db_.GetParam("P", "System", "GlobalPort", text, &value));
    EXPECT_EQ(c.value, value) << c.stored;
  }
}

// Outside texts never change what a statement does: they are stored and read
// back exactly, and the other tables stay untouched.
TEST_F(DatabaseTest, QuotedTextsAreStoredAndReadBackUnchanged) {
  const char* texts[] = {"O'Neil",       "'; drop table x; --", "''",          "a''b",        "'",
                         "x' OR '1'='1", "semi;colon",          "back\\slash", "\x01\x7f\xff"};
  int n = 0;
  for (const char* t : texts) {
    std::string prm = std::string("p'") + std::to_string(n++);
    EXPECT_EQ(SQLITE_OK, db_.SetParam("P", t, prm.c_str(), t)) << t;
    char text[ZV_DB_TEXT_SIZE] = "";
    EXPECT_EQ(1, db_.GetParam("P", t, prm.c_str(), text, nullptr)) << t;
    EXPECT_STREQ(t, text);
    // Written a second time: the update path quotes the same way.
    EXPECT_EQ(SQLITE_OK, db_.SetParam("P", t, prm.c_str(), t)) << t;
  }
  EXPECT_EQ(static_cast<int>(sizeof texts / sizeof texts[0]), CountRows(file_, "P"));
  EXPECT_TRUE(TableExists(file_, "x"));
  EXPECT_EQ("42", QueryOne(file_, "select a from x;"));
  EXPECT_EQ("'; drop table x; --", QueryOne(file_, "select val from P where prm='p''1';"));
}

TEST_F(DatabaseTest, RefusedTableNamesReportAnErrorAndTouchNothing) {
  const char* names[] = {"P; drop table x",    "P x", "", "P'", "x--", "P\n", "\xc3\x84rger",
                         "P where 1=1; delete"};
  for (const char* name : names) {
    char text[ZV_DB_TEXT_SIZE] = "before";
    int value = 7;
    EXPECT_EQ(0, db_.GetParam(name, "S", "K", text, &value)) << name;
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, value);
    EXPECT_EQ(SQLITE_ERROR, db_.SetParam(name, "S", "K", "v")) << name;
    EXPECT_EQ(SQLITE_ERROR, db_.SetParamAt(name, "S", "K", "v", 3)) << name;
    EXPECT_EQ(SQLITE_ERROR, db_.DeleteParamAt(name, 3)) << name;
    EXPECT_EQ(0, db_.GetParamAt(name, text, text, text, 3)) << name;
  }
  EXPECT_EQ(SQLITE_ERROR, db_.SetParam(nullptr, "S", "K", "v"));
  EXPECT_TRUE(cdatabase::IsValidTableName("DEV_007"));
  EXPECT_TRUE(TableExists(file_, "x"));
  EXPECT_EQ(0, CountRows(file_, "P"));
}

TEST_F(DatabaseTest, MissingTableReadsNotFoundAndWritesReturnTheError) {
  char text[ZV_DB_TEXT_SIZE] = "before";
  int value = 3;
  EXPECT_EQ(0, db_.GetParam("Missing", "S", "K", text, &value));
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, value);
  EXPECT_EQ(SQLITE_ERROR, db_.SetParam("Missing", "S", "K", "v"));
  EXPECT_EQ(SQLITE_ERROR, db_.SetParamAt("Missing", "S", "K", "v", 1));
  EXPECT_FALSE(TableExists(file_, "Missing"));
}

// A write that SQLite refuses is never reported as success, also when the
// statements after it succeed.
TEST_F(DatabaseTest, RefusedWritesReturnTheirError) {
  RunSql(file_,
         "create table C(idx integer, tad integer, sec text, prm text, val text check(val<>'bad'));"
         "insert into C(idx,sec,prm,val) values(1,'S','old','good');");
  EXPECT_EQ(SQLITE_CONSTRAINT, db_.SetParam("C", "S", "new", "bad"));
  EXPECT_EQ(SQLITE_CONSTRAINT, db_.SetParam("C", "S", "old", "bad"));
  EXPECT_EQ(SQLITE_CONSTRAINT, db_.SetParamAt("C", "S", "old", "bad", 1));
  EXPECT_EQ("good", QueryOne(file_, "select val from C;"));
}

TEST_F(DatabaseTest, TooLongStatementsAreRefusedNotCut) {
  std::string longValue(600, 'v');
  EXPECT_EQ(SQLITE_TOOBIG, db_.SetParam("P", "S", "K", longValue.c_str()));
  // Quotes double: 300 quotes fit as a text but not in the statement.
  std::string quotes(300, '\'');
  EXPECT_EQ(SQLITE_TOOBIG, db_.SetParam("P", "S", "K", quotes.c_str()));
  EXPECT_EQ(0, CountRows(file_, "P"));
  // A section too long for the read statement is refused: nothing found.
  std::string section(500, 's');
  char text[ZV_DB_TEXT_SIZE] = "x";
  EXPECT_EQ(0, db_.GetParam("P", section.c_str(), "K", text, nullptr));
  EXPECT_STREQ("", text);
  // A value just within the limits goes through whole.
  std::string fits(400, 'f');
  EXPECT_EQ(SQLITE_OK, db_.SetParam("P", "S", "K", fits.c_str()));
  EXPECT_EQ(fits, QueryOne(file_, "select val from P;"));
}

TEST_F(DatabaseTest, ValuesLongerThanTheResultTextAreNotRead) {
  RunSql(file_,
         "insert into P(idx,sec,prm,val) values(1,'S','big','" + std::string(3000, 'b') + "');");
  char text[ZV_DB_TEXT_SIZE] = "x";
  int value = 5;
  EXPECT_EQ(0, db_.GetParam("P", "S", "big", text, &value));
  EXPECT_STREQ("", text);
  // A long value that fits the result text is cut to the destination.
  RunSql(file_,
         "insert into P(idx,sec,prm,val) values(2,'S','mid','" + std::string(1000, 'm') + "');");
  EXPECT_EQ(1, db_.GetParam("P", "S", "mid", text, nullptr));
  EXPECT_EQ(std::string(ZV_DB_TEXT_SIZE - 1, 'm'), text);
}

TEST_F(DatabaseTest, GetOrSetStoresTheDefaultAndReturnsTheStoreResult) {
  int value = 0;
  EXPECT_EQ(SQLITE_OK, db_.GetOrSetParamInt("P", "IAC", "LocalPort", &value, 40100));
  EXPECT_EQ(40100, value);
  EXPECT_EQ("40100", Rows("val"));
  value = 0;
  EXPECT_EQ(1, db_.GetOrSetParamInt("P", "IAC", "LocalPort", &value, 1));
  EXPECT_EQ(40100, value);

  char text[ZV_DB_TEXT_SIZE] = "";
  EXPECT_EQ(SQLITE_OK, db_.GetOrSetParam("P", "S", "name", text, "it's"));
  EXPECT_STREQ("it's", text);
  EXPECT_EQ(1, db_.GetOrSetParam("P", "S", "name", text, "other"));
  EXPECT_STREQ("it's", text);
}

// A read that cannot tell whether a value is stored (its statement refused
// as too long, or the stored value too long to be read) must not lead to a
// write: the default would replace, or sit beside, the engineer's value.
TEST_F(DatabaseTest, AReadThatFailsNeverLeadsToAWrite) {
  const std::string section(100, 's');  // fits every statement of a read
  const std::string tooLong(470, 't');  // fits no statement
  const std::string big(3000, 'b');     // more than a read can report
  RunSql(file_, "insert into P(idx,tad,sec,prm,val) values(1,7,'" + section + "','K','kept');" +
                    "insert into P(idx,tad,sec,prm,val) values(2,7,'" + tooLong + "','K','kept');" +
                    "insert into P(idx,tad,sec,prm,val) values(3,7,'S','big','" + big + "');");
  // Each row in short: section length, parameter, the value's start and
  // length, time.
  const char* summary = "length(sec)||'/'||prm||'/'||substr(val,1,8)||'/'||length(val)||'/'||tad";
  const std::string rows = Rows(summary);

  char text[ZV_DB_TEXT_SIZE] = "";
  EXPECT_EQ(1, db_.GetOrSetParam("P", section.c_str(), "K", text, "default"));
  EXPECT_STREQ("kept", text);
  int value = 0;
  EXPECT_EQ(1, db_.GetOrSetParamInt("P", section.c_str(), "K", &value, 9));

  // Refused reads and unreadable values: the caller gets the default for
  // now and an error code, never 1 and never SQLITE_OK; the file keeps
  // what it held.
  struct Case {
    const std::string& section;
    const char* param;
    int rc;
  } cases[] = {{tooLong, "K", SQLITE_TOOBIG}, {"S", "big", SQLITE_TOOBIG}};
  for (const Case& c : cases) {
    snprintf(text, sizeof text, "x");
    EXPECT_EQ(c.rc, db_.GetOrSetParam("P", c.section.c_str(), c.param, text, "default"))
        << c.param;
    EXPECT_STREQ("default", text);
    value = 0;
    EXPECT_EQ(c.rc, db_.GetOrSetParamInt("P", c.section.c_str(), c.param, &value, 9)) << c.param;
    EXPECT_EQ(9, value);
  }
  EXPECT_EQ(rows, Rows(summary));

  // Reads and writes share one limit: names a read refuses are refused by
  // a write too, so a caller that writes what it could not read (the device
  // profile) changes nothing either.
  EXPECT_EQ(0, db_.GetParam("P", tooLong.c_str(), "K", text, nullptr));
  EXPECT_EQ(SQLITE_TOOBIG, db_.SetParam("P", tooLong.c_str(), "K", "default"));
  EXPECT_EQ(rows, Rows(summary));
}

TEST_F(DatabaseTest, RowsByIdx) {
  EXPECT_EQ(SQLITE_OK, db_.SetParamAt("P", "S", "K", "v1", 10));
  EXPECT_EQ(SQLITE_OK, db_.SetParamAt("P", "S2", "K2", "it's", 10));
  EXPECT_EQ(1, CountRows(file_, "P"));
  char sec[ZV_DB_TEXT_SIZE], prm[ZV_DB_TEXT_SIZE], val[ZV_DB_TEXT_SIZE];
  EXPECT_EQ(1, db_.GetParamAt("P", sec, prm, val, 10));
  EXPECT_STREQ("S2", sec);
  EXPECT_STREQ("K2", prm);
  EXPECT_STREQ("it's", val);
  EXPECT_EQ(SQLITE_OK, db_.DeleteParamAt("P", 10));
  EXPECT_EQ(0, db_.GetParamAt("P", sec, prm, val, 10));
  EXPECT_STREQ("", sec);
  EXPECT_STREQ("", val);
  EXPECT_EQ(0, CountRows(file_, "P"));
}

TEST_F(DatabaseTest, ExecStatementAndSecondOpen) {
  EXPECT_EQ(-1, db_.ExecStatement(""));
  EXPECT_EQ(-1, db_.ExecStatement(nullptr));
  EXPECT_EQ(SQLITE_OK, db_.ExecStatement("select a from x;"));
  EXPECT_STREQ("a = 42", db_.GetResultText());
  EXPECT_NE(SQLITE_OK, db_.ExecStatement("select nothing from nowhere;"));
  // Opening again while open only reports it.
  EXPECT_EQ(1, db_.OpenDatabase(nullptr, DB_KIND_SQLITE,
                                (TestDriveC() + "/db/elsewhere.sql").c_str()));
  EXPECT_FALSE(NativeExists(DriveC("db/elsewhere.sql")));
}

// How many of the lines contain text.
int LinesWith(const std::vector<std::string>& lines, const char* text) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// A workstation without the database (neither file nor folder): every
// start-up step that looks for it finds nothing, the output says so once as
// information rather than as a fault, and nothing is created.
TEST(DatabaseOpen, AbsentDatabaseIsSaidOnceAsInformation) {
  // Said once per process: a fresh name for each run of the test.
  static int run = 0;
  const std::string folder = "absent" + std::to_string(++run);
  const std::string path = TestDriveC() + "/" + folder + "/tavrine/install.sql";
  std::vector<std::string> lines = CaptureStderrLines([&] {
    for (int step = 0; step < 3; ++step) {
      cdatabase db;
      EXPECT_EQ(0, db.OpenDatabase(nullptr, DB_KIND_SQLITE, path.c_str()));
      char text[ZV_DB_TEXT_SIZE] = "NOT_SET";
      int value = 4;
      EXPECT_EQ(0, db.GetParam("CVM", "System", "BasePath", text, &value));
      EXPECT_STREQ("NOT_SET", text);
      EXPECT_EQ(4, value);
    }
  });
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_EQ(1, LinesWith(lines, ("SQL : settings database " + path + " not present").c_str()))
      << all;
  EXPECT_EQ(0, LinesWith(lines, "Can't open database")) << all;
  EXPECT_EQ(0, LinesWith(lines, "Could not open database")) << all;
  EXPECT_FALSE(NativeExists(DriveC(folder)));
}

// Something is there but cannot be opened: still a fault, said as before,
// and an unopened object leaves every destination as it was.
TEST(DatabaseOpen, PathThatCannotBeOpenedIsStillAnError) {
  WriteNativeFile(DriveC("db/plain.txt"), "a file, not a folder");
  MakeNativeFolders(DriveC("db/folder.sql"));
  for (const char* rel : {"db/folder.sql", "db/plain.txt/install.sql"}) {
    SCOPED_TRACE(rel);
    const std::string path = TestDriveC() + "/" + rel;
    cdatabase db;
    int opened = -1;
    std::string err = CaptureStderr(
        [&] { opened = db.OpenDatabase(nullptr, DB_KIND_SQLITE, path.c_str()); });
    EXPECT_EQ(0, opened);
    EXPECT_NE(std::string::npos, err.find("SQL : Can't open database: ")) << err;
    EXPECT_NE(std::string::npos, err.find("Could not open database")) << err;
    EXPECT_EQ(std::string::npos, err.find("not present")) << err;
    char text[ZV_DB_TEXT_SIZE] = "NOT_SET";
    int value = 4;
    EXPECT_EQ(0, db.GetParam("CVM", "System", "BasePath", text, &value));
    EXPECT_STREQ("NOT_SET", text);
    EXPECT_EQ(4, value);
    EXPECT_EQ(0, db.SetParam("CVM", "System", "BasePath", "x"));
    EXPECT_EQ(SQLITE_MISUSE, db.ExecStatement("select 1;"));
  }
}

TEST(DatabaseOpen, EmptyNewFileHasNoTables) {
  MakeNativeFolders(DriveC("Program Files/tavrine"));
  cdatabase db;
  ASSERT_EQ(1, db.OpenDatabase(nullptr, DB_KIND_SQLITE,
                               (TestDriveC() + "/Program Files/tavrine/install.sql").c_str()));
  char text[ZV_DB_TEXT_SIZE] = "NOT_SET";
  EXPECT_EQ(0, db.GetParam("CVM", "System", "BasePath", text, nullptr));
  EXPECT_STREQ("", text);
  EXPECT_TRUE(NativeExists(DriveC("Program Files/tavrine/install.sql")));
}

TEST(DatabaseOpen, FileThatIsNotADatabaseGivesClearResults) {
  WriteNativeFile(DriveC("db/garbage.sql"),
            std::string("this is not a database\0\x01\x02", 25) + std::string(5000, 'z'));
  cdatabase db;
  // SQLite reads the header only with the first statement.
  db.OpenDatabase(nullptr, DB_KIND_SQLITE, (TestDriveC() + "/db/garbage.sql").c_str());
  char text[ZV_DB_TEXT_SIZE] = "x";
  int value = 1;
  EXPECT_EQ(0, db.GetParam("P", "S", "K", text, &value));
  EXPECT_STREQ("", text);
  // A damaged file is a fault, said with SQLite's reason.
  int rc = 0;
  std::string err = CaptureStderr([&] { rc = db.SetParam("P", "S", "K", "v"); });
  EXPECT_EQ(SQLITE_NOTADB, rc);
  EXPECT_NE(std::string::npos, err.find("SQL : error 26: ")) << err;
  EXPECT_EQ(-1, db.FindField(1, 0, "v"));
  char field[ZV_DB_TEXT_SIZE];
  EXPECT_EQ(0, db.ReadField(1, 0, 1, field));
  EXPECT_STREQ("!!!", field);
}

TEST(DatabaseOpen, UnopenedObjectDoesNothing) {
  cdatabase db;
  char text[ZV_DB_TEXT_SIZE] = "keep";
  int value = 3;
  EXPECT_EQ(0, db.GetParam("P", "S", "K", text, &value));
  EXPECT_STREQ("keep", text);
  EXPECT_EQ(3, value);
  EXPECT_EQ(0, db.SetParam("P", "S", "K", "v"));
  EXPECT_EQ(0, db.GetOrSetParamInt("P", "S", "K", &value, 9));
  EXPECT_EQ(3, value);
  EXPECT_EQ(0, db.WriteField(1, 0, 1, "v"));
  EXPECT_EQ(-1, db.FindField(1, 0, "v"));
  EXPECT_EQ(1, db.SetStorageKind(4));
  EXPECT_EQ(0, db.SetStorageKind(2));
  EXPECT_EQ(0, db.OpenDatabase(nullptr, 7, "x"));
}

TEST(DatabaseOpen, NamedDatabaseUnderTheRootOfTheDrive) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  RunSql(DriveC("tavrine/databases/named.sql"),
         "create table T(a text); insert into T values('n');");
  cdatabase db;
  EXPECT_EQ(SQLITE_OK, db.OpenNamedDatabase("named.sql"));
  EXPECT_EQ(SQLITE_OK, db.ExecStatement("select a from T;"));
  EXPECT_STREQ("a = n", db.GetResultText());
  EXPECT_EQ(1, db.CloseNamedDatabase());
  EXPECT_EQ(1, db.CloseNamedDatabase());
  EXPECT_NE(SQLITE_OK, db.OpenNamedDatabase("../missing/dir/x.sql"));
}

TEST(DatabaseConfigFile, NamedParametersGoToTheSectionedFile) {
  std::string file = TestRoot() + "/cfgmode.cfg";
  cdatabase db;
  EXPECT_EQ(0, db.OpenDatabase(nullptr, DB_KIND_CONFIGFILE, file.c_str()));
  char text[ZV_DB_TEXT_SIZE] = "x";
  int value = -4;
  // The file does not exist yet: a write does not create it, a read does
  // (and adds the empty default).
  EXPECT_EQ(0, db.SetParam(file.c_str(), "System", "Port", "6"));
  EXPECT_FALSE(NativeExists(file));
  EXPECT_EQ(1, db.GetParam(file.c_str(), "System", "Port", text, &value));
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, db.SetParam(file.c_str(), "System", "Port", "6"));
  EXPECT_EQ(1, db.GetParam(file.c_str(), "System", "Port", text, &value));
  EXPECT_STREQ("6", text);
  EXPECT_EQ(-4, value);  // not filled in this mode
  EXPECT_NE(std::string::npos, ReadNativeFile(file).find("[System]\r\nPort=6\r\n"));
}

// The wrapper: rows become EV_SQL_ROW texts, NULL reads "NULL", errors raise
// EV_SQL_ERROR with SQLite's message.
struct Recorder : public ccallback {
  std::vector<std::pair<int, std::string>> events;
  int32_t OnCallback(int32_t, int32_t code, int32_t, int32_t, int32_t, void* data) override {
    events.emplace_back(code, data ? static_cast<char*>(data) : "");
    return 0;
  }
};

TEST(Csql, RowsAndErrorsGoToTheOwner) {
  Recorder rec;
  csql sql(&rec);
  EXPECT_EQ(1, sql.Close());
  MakeNativeFolders(DriveC("db"));
  ASSERT_EQ(SQLITE_OK, sql.Open((TestDriveC() + "\\db\\wrapper.sql").c_str()));
  EXPECT_EQ(SQLITE_OK, sql.Exec("create table T(a,b); insert into T values(1,NULL);"
                                "insert into T values('x y',2); select a,b from T;"));
  ASSERT_EQ(4u, rec.events.size());
  EXPECT_EQ(std::make_pair(int(EV_SQL_ROW), std::string("a = 1")), rec.events[0]);
  EXPECT_EQ("b = NULL", rec.events[1].second);
  EXPECT_EQ("a = x y", rec.events[2].second);
  rec.events.clear();
  EXPECT_EQ(SQLITE_ERROR, sql.Exec("select * from nope;"));
  ASSERT_EQ(1u, rec.events.size());
  EXPECT_EQ(EV_SQL_ERROR, rec.events[0].first);
  EXPECT_NE(std::string::npos, rec.events[0].second.find("no such table"));
  EXPECT_EQ(0, sql.Close());
  EXPECT_EQ(SQLITE_MISUSE, sql.Exec("select 1;"));
}

TEST(Csql, QuoteText) {
  struct Case {
    const char* in;
    int direction;
    const char* out;
    int count;
  } cases[] = {
      {"", 0, "", 0},         {"plain", 0, "plain", 0},    {"O'Neil", 0, "O''Neil", 1},
      {"'x'", 0, "''x''", 2}, {"O''Neil", 1, "O'Neil", 1}, {"'''", 1, "''", 1},
      {"a'b", 1, "a'b", 0},   {"''''", 1, "''", 2},
  };
  for (const Case& c : cases) {
    char buf[32];
    strcpy(buf, c.in);
    EXPECT_EQ(c.count, csql::QuoteText(buf, c.direction, sizeof buf)) << c.in;
    EXPECT_STREQ(c.out, buf) << c.in;
  }
  char small[6] = "a'b'c";
  EXPECT_EQ(-1, csql::QuoteText(small, 0, sizeof small));
  EXPECT_STREQ("a'b'c", small);
}

}  // namespace
