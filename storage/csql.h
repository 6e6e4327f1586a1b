// A thin wrapper over one SQLite connection. Every result row is reported to
// the owner column by column as EV_SQL_ROW ("name = value"), every failure as
// EV_SQL_ERROR with SQLite's message. Nothing is prepared or cached.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/ccallback.h"

struct sqlite3;

class csql {
 public:
  explicit csql(ccallback* owner);
  virtual ~csql();  // closes the connection

  // Opens (and creates when missing) the database file; the SQLite result
  // code, 0 when open. The folder must exist. When neither the file nor its
  // folder is there (a workstation without that database) nothing is tried:
  // the result is SQLITE_CANTOPEN, Absent() says so, and instead of an error
  // one information line names the path, once until the file is opened.
  int Open(const char* path);
  // Whether the last Open found neither the file nor its folder.
  bool Absent() const { return absent_; }
  // 1 when nothing was open, else closes and returns 0.
  int Close();
  // Runs one or more statements; the SQLite result code of the run.
  int Exec(const char* sql);
  // Reports a failure that never reached SQLite (a statement refused before
  // it was run) exactly as a failing statement is reported; returns code.
  int ReportError(int code, const char* message);

  // Direction 0 doubles every single quote, 1 turns every pair back into one.
  // The text is changed in place and never grows beyond size bytes (with its
  // terminator); returns the number of quotes added or removed, or -1 when
  // the doubled text would not fit (the text is then left unchanged).
  static int QuoteText(char* text, int direction, size_t size);

  bool IsOpen() const { return handle_ != nullptr; }

 private:
  static int RowCallback(void* arg, int columns, char** values, char** names);

  sqlite3* handle_;
  ccallback* owner_;
  bool absent_;
};
