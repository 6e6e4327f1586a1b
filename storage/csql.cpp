#include "storage/csql.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/paths.h"
#include "support/diagnostics.h"
#include "support/events.h"
#include "support/trace.h"

namespace {
// Size of the text of one reported column ("name = value").
const size_t kRowTextSize = 2048;
// Size of the formatted error line.
const size_t kErrorLineSize = 256;

// Paths already reported as not present, so that a program that looks for
// the same database at every start-up step says it once, not once a step.
std::mutex g_absentLock;
std::set<std::string> g_absentSaid;

// True only when neither the file nor the folder it would be created in is
// there, which is how a workstation without that database looks. Anything
// else at the path (a folder in its place, a file without rights, a folder
// that is really a file) is left for SQLite to report as the fault it is.
bool NothingThere(const char* path) {
  struct stat st;
  if (!*path || port_stat(path, &st) == 0 || errno != ENOENT) return false;
  std::string folder(path);
  size_t end = folder.find_last_of("/\\");
  // A bare name lands in the current folder, which is there.
  if (end == std::string::npos || end == 0) return false;
  folder.resize(end);
  return port_stat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

// Said on the debugger output where the error would be, as information: the
// program goes on with its INI files and defaults, as it always did.
void SayAbsent(const char* path) {
  {
    std::lock_guard<std::mutex> lock(g_absentLock);
    if (!g_absentSaid.insert(path).second) return;
  }
  TraceMessage("SQL : settings database %s not present: using the INI files and defaults "
               "(normal where none was installed)",
               path);
}

void ForgetAbsent(const char* path) {
  std::lock_guard<std::mutex> lock(g_absentLock);
  g_absentSaid.erase(path);
}
}  // namespace

csql::csql(ccallback* owner) : handle_(nullptr), owner_(owner), absent_(false) {}

csql::~csql() { Close(); }

int csql::Open(const char* path) {
  char copy[513];
  snprintf(copy, sizeof copy, "%s", path ? path : "");
  absent_ = NothingThere(copy);
  if (absent_) {
    SayAbsent(copy);
    return SQLITE_CANTOPEN;
  }
  // Mapped as given, like every other file the program opens: drive paths
  // ("c:/x", "c:\\x") land on their drive either way, and a path beginning
  // with "/" stays the POSIX path it names instead of becoming the root of
  // drive c: as it would once its slashes were turned into backslashes.
  std::string native = port::MapPath(copy);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open(native.c_str(), &handle);
  if (rc != SQLITE_OK) {
    TraceMessage("SQL : Can't open database: %s\n",
                 handle ? sqlite3_errmsg(handle) : "out of memory");
    // A failed open may still hand back a handle that has to be released.
    if (handle) sqlite3_close(handle);
    return rc;
  }
  if (handle_) sqlite3_close(handle_);
  handle_ = handle;
  // Should it go away again, that is worth a line again.
  ForgetAbsent(copy);
  return rc;
}

int csql::Close() {
  if (!handle_) return 1;
  sqlite3_close(handle_);
  handle_ = nullptr;
  return 0;
}

int csql::RowCallback(void* arg, int columns, char** values, char** names) {
  csql* self = static_cast<csql*>(arg);
  char text[kRowTextSize];
  for (int i = 0; i < columns; ++i) {
    const char* name = names && names[i] ? names[i] : "";
    const char* value = values && values[i] ? values[i] : "NULL";
    int n = snprintf(text, sizeof text, "%s = %s", name, value);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
      // A value that does not fit must not be read as a cut one: report the
      // column without " = ", which every read treats as not found.
      snprintf(text, sizeof text, "%.64s (value too long)", name);
    }
    if (self->owner_) self->owner_->OnCallback(0, EV_SQL_ROW, 0, 0, 0, text);
  }
  return 0;  // always go on
}

int csql::ReportError(int code, const char* message) {
  const char* msg = message ? message : "";
  char line[kErrorLineSize];
  snprintf(line, sizeof line, "SQL : error %d: %s\n", code, msg);
  if (owner_) owner_->OnCallback(0, EV_SQL_ERROR, 0, 0, 0, const_cast<char*>(msg));
  Diagnose(DIAG_DEBUG, line);
  return code;
}

int csql::Exec(const char* sql) {
  if (!handle_) return ReportError(SQLITE_MISUSE, "database not open");
  char* error = nullptr;
  int rc = sqlite3_exec(handle_, sql ? sql : "", &csql::RowCallback, this, &error);
  if (rc != SQLITE_OK) {
    ReportError(rc, error ? error : sqlite3_errmsg(handle_));
    if (error) sqlite3_free(error);
  }
  return rc;
}

int csql::QuoteText(char* text, int direction, size_t size) {
  if (!text || !*text || !strchr(text, '\'')) return 0;
  size_t len = strlen(text);
  if (direction == 0) {
    size_t quotes = 0;
    for (const char* p = text; *p; ++p)
      if (*p == '\'') ++quotes;
    if (len + quotes + 1 > size) return -1;
    // Work from the end so every character moves only once.
    char* src = text + len;
    char* dst = text + len + quotes;
    *dst = '\0';
    while (src > text) {
      --src;
      *--dst = *src;
      if (*src == '\'') *--dst = '\'';
    }
    return static_cast<int>(quotes);
  }
  int removed = 0;
  char* dst = text;
  for (const char* src = text; *src; ++src) {
    *dst++ = *src;
    if (src[0] == '\'' && src[1] == '\'') {
      ++src;
      ++removed;
    }
  }
  *dst = '\0';
  return removed;
}
