/*
 * Implements the InstallTest helpers that give each test a fresh installation and inspect it.
 * SetUp clears CC_ROOT and CC_SYSTEM and creates a new FreshTestRoot; TearDown clears the
 * variables again and destroys the root, so the helpers must run between the two. Windows-style
 * paths are turned into native ones with port::MapPath. INI values are read with
 * GetPrivateProfileStringA, and databases are SQLite files holding a table of idx, tad, sec, prm
 * and val columns, written by MakeDatabase and read back by DatabaseValue.
 */
#include "tests/install/installfixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/paths.h"
#include "platform/profile.h"

void InstallTest::SetUp() {
  // The system paths read and write fixed files on drive c:.
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
  root_.reset(new FreshTestRoot());
  // An empty path would place every mapped file outside a test root, so the test stops here.
  ASSERT_FALSE(root_->Path().empty());
}

void InstallTest::TearDown() {
  unsetenv("CC_ROOT");
  unsetenv("CC_SYSTEM");
  // Destroying the root ends the fresh installation before the next test builds its own.
  root_.reset();
}

std::string InstallTest::Native(const char* path) { return port::MapPath(path); }

bool InstallTest::Exists(const char* path) {
  struct stat st;
  // The check is on the Windows-style path through port_stat; any stat failure counts as absent.
  return port_stat(path, &st) == 0;
}

std::string InstallTest::Ini(const char* file, const char* section, const char* key) {
  char value[1024];
  // Values longer than 1023 characters come back cut to fit the buffer; an absent key gives
  // "<missing>".
  GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file);
  return value;
}

void InstallTest::WriteFile(const char* path, const std::string& bytes) {
  WriteNativeFile(Native(path), bytes);
}

void InstallTest::MakeDatabase(const char* path, const char* table,
                               const std::vector<std::vector<std::string>>& rows) {
  const std::string native = Native(path);
  // The folder is the native path up to its last '/', so the mapped path must use forward slashes.
  MakeNativeFolders(native.substr(0, native.rfind('/')));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(native.c_str(), &db), SQLITE_OK);
  // Table names are concatenated into the SQL while values are bound; tad is always 0 and idx
  // counts up from 1 in row order.
  std::string sql = std::string("create table if not exists ") + table +
                    "(idx integer, tad integer, sec text, prm text, val text);";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  int idx = 1;
  for (const auto& row : rows) {
    sqlite3_stmt* st = nullptr;
    std::string insert =
        std::string("insert into ") + table + "(idx,tad,sec,prm,val) values(?,0,?,?,?);";
    ASSERT_EQ(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int(st, 1, idx++);
    // row[0..2] fill sec, prm and val, so every row needs at least three entries; SQLITE_TRANSIENT
    // makes SQLite copy the text before the row goes out of scope.
    for (int i = 0; i < 3; ++i) sqlite3_bind_text(st, i + 2, row[i].c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

std::string InstallTest::DatabaseValue(const char* path, const char* table, const char* section,
                                       const char* param) {
  sqlite3* db = nullptr;
  std::string result = "<missing>";
  // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before returning
  // "<missing>".
  if (sqlite3_open_v2(Native(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return result;
  }
  std::string sql = std::string("select val from ") + table + " where sec=? and prm=?;";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, section, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, param, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      // An SQL NULL in val is reported as the text "NULL", which keeps it distinct from a missing
      // row.
      result = text ? (const char*)text : "NULL";
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

void InstallTest::MakeInstallDatabase(const char* base, const char* current) {
  // The install database sits at a fixed path in table CVM and names the base path and current
  // system from which cprofile(1u) locates global.sql.
  MakeDatabase("c:/Program Files/tavrine/install.sql", "CVM",
               {{"System", "BasePath", base}, {"System", "CurrentSystem", current}});
}
