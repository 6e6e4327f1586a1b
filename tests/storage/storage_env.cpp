/*
 * Helpers that reach SQLite files directly, beside the code under test. RunSql builds a file and
 * its tables, and QueryOne reads results back; CountRows and TableExists rest on QueryOne. Each
 * call opens and closes its own connection, so nothing stays open between calls.
 */
#include "tests/storage/storage_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

std::string DriveC(const std::string& rel) { return TestDriveCNative() + "/" + rel; }

void RunSql(const std::string& file, const std::string& sql) {
  // The folder part is everything before the last '/'. sqlite3_open makes the file but not its
  // folders.
  MakeNativeFolders(file.substr(0, file.rfind('/')));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(SQLITE_OK, rc) << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

std::string QueryOne(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  // A read-only open never creates the file, so a missing file gives "<no file>" and not an empty
  // database.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "<no file>";
  }
  auto cb = [](void* arg, int n, char** values, char**) -> int {
    std::string* o = static_cast<std::string*>(arg);
    if (!o->empty()) *o += "|";
    *o += n > 0 && values[0] ? values[0] : "NULL";
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), cb, &out, &error) != SQLITE_OK) out = "<error>";
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

int CountRows(const std::string& file, const std::string& table) {
  // atoi turns "<no file>" and "<error>" into 0.
  return atoi(QueryOne(file, "select count(*) from " + table + ";").c_str());
}

bool TableExists(const std::string& file, const std::string& table) {
  return QueryOne(file, "select count(*) from sqlite_master where type='table' and name='" + table +
                            "';") == "1";
}
