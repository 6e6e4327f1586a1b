// Test environment of the settings storage tests: every test process works
// in its own temporary folder, which is also its ZELVANOR_PREFIX (drive c:
// is <root>/prefix/drive_c), ZELVANOR_BUS and HOME. The variables are set
// while the test program starts, before the port layer is first used.
#pragma once
#include <string>

// The process's temporary root folder (POSIX path).
const std::string& TestRoot();
// <root>/prefix/drive_c/<rel>: where a "c:/<rel>" path lands.
std::string DriveC(const std::string& rel);
// Creates every folder of a POSIX path.
void MakeFolders(const std::string& path);
// Runs SQL on a database file (POSIX path) directly with SQLite; creates the
// file and its folders. Fails the test on an SQL error.
void RunSql(const std::string& file, const std::string& sql);
// The first column of every row of a query, "NULL" for NULL values.
std::string QueryOne(const std::string& file, const std::string& sql);
int CountRows(const std::string& file, const std::string& table);
bool TableExists(const std::string& file, const std::string& table);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
