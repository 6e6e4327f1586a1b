// What the settings storage tests (and the UDP link tests, which read an
// installation) share beyond the common test environment: where "c:" paths
// land, and SQLite files made and read directly, beside the code under test.
#pragma once
#include <string>

#include "tests/common/testenv.h"

// Where a path "c:/<rel>" lands (<prefix>/drive_c/<rel>); on Windows where
// TestDriveC() + "/<rel>" does.
std::string DriveC(const std::string& rel);
// Runs SQL on a database file (POSIX path) directly with SQLite; creates the
// file and its folders. Fails the test on an SQL error.
void RunSql(const std::string& file, const std::string& sql);
// The first column of every row of a query, "NULL" for NULL values.
std::string QueryOne(const std::string& file, const std::string& sql);
int CountRows(const std::string& file, const std::string& table);
bool TableExists(const std::string& file, const std::string& table);
