#include "tests/storage/storage_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Root {
  std::string dir;
  Root() {
    char pattern[] = "/tmp/zv-storage-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) abort();
    dir = made;
    for (const char* sub : {"/prefix", "/bus", "/home"}) mkdir((dir + sub).c_str(), 0700);
    setenv("ZELVANOR_PREFIX", (dir + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (dir + "/bus").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("CC_ROOT");
    unsetenv("CC_SYSTEM");
  }
  ~Root() {
    std::string cmd = "rm -rf '" + dir + "'";
    int ignored = system(cmd.c_str());
    (void)ignored;
  }
};

// Set up while the program starts, before any test touches the port layer.
const std::string& g_root = TestRoot();

}  // namespace

const std::string& TestRoot() {
  static Root root;
  return root.dir;
}

std::string DriveC(const std::string& rel) { return TestRoot() + "/prefix/drive_c/" + rel; }

void MakeFolders(const std::string& path) {
  std::string part;
  std::stringstream ss(path);
  std::string item;
  while (std::getline(ss, item, '/')) {
    part += item + "/";
    mkdir(part.c_str(), 0700);
  }
}

void RunSql(const std::string& file, const std::string& sql) {
  MakeFolders(file.substr(0, file.rfind('/')));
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
  return atoi(QueryOne(file, "select count(*) from " + table + ";").c_str());
}

bool TableExists(const std::string& file, const std::string& table) {
  return QueryOne(file, "select count(*) from sqlite_master where type='table' and name='" + table +
                            "';") == "1";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  MakeFolders(path.substr(0, path.rfind('/')));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
