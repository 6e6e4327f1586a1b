/*
 * Keeps named settings, keyed by table, section and parameter, in one of three stores: an SQLite
 * connection, a config-file object, or a profile object built by a maker installed process-wide.
 * SQLite reads go through Run, and the connection reports each row back through OnCallback as text
 * kept in result_. SelectValue and RowExists then look for " = " in that text and take what
 * follows it as the value. Writes are built as SQL text from quoted values and a checked table
 * name, and each runs through RunChange, which also passes the statement to the change hook while
 * broadcast is on. GetParam and the GetOrSet methods share readError_, so a default is stored only
 * when a value is known to be missing.
 */
#include "storage/cdatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "storage/cdbprofile.h"
#include "storage/cparamvalue.h"
#include "storage/csql.h"
#include "storage/sqlformat.h"
#include "support/ctokenizer.h"
#include "support/diagnostics.h"
#include "support/events.h"
#include "support/textutil.h"
#include "support/trace.h"

namespace {

// Statement buffers, the same for reads and writes.
const size_t kStatement = ZV_SQL_STATEMENT_SIZE;
// Path of a named database.
const size_t kNamedPathSize = 512;

// Installed once per process by the library above storage that provides
// it; read whenever a database needs one.
std::atomic<cdatabase::ProfileMaker> g_profileMaker(nullptr);

}  // namespace

// Starts with no storage kind and empty result and path buffers; nothing is opened until
// OpenDatabase or OpenNamedDatabase is called.
cdatabase::cdatabase()
    : kind_(DB_KIND_NONE),
      broadcast_(0),
      readError_(SQLITE_OK),
      owner_(nullptr),
      sql_(nullptr),
      profile_(nullptr),
      file_(nullptr) {
  result_[0] = '\0';
  path_[0] = '\0';
}

cdatabase::~cdatabase() {
  // The hook goes first, and with it whatever link it sends over.
  changeHook_ = nullptr;
  // CloseDatabase frees only the object of the current kind_; the deletes below catch objects of
  // other kinds, such as a file_ made before SetStorageKind switched kind_ to SQLite.
  CloseDatabase();
  // Whatever a change of storage kind left behind (and a connection of
  // OpenNamedDatabase) goes too.
  delete sql_;
  sql_ = nullptr;
  delete file_;
  file_ = nullptr;
  delete profile_;
  profile_ = nullptr;
}

// Each reported row overwrites result_, so after a statement it holds only the last row's text,
// cut to its size by CopyText.
int32_t cdatabase::OnCallback(int32_t, int32_t eventCode, int32_t, int32_t, int32_t, void* data) {
  if (eventCode == EV_SQL_ROW && data)
    CopyText(result_, sizeof result_, static_cast<char*>(data));
  return 0;
}

// Table names are spliced into statements unquoted, so only ASCII letters, digits and '_' pass:
// "cfg_1" is accepted, while "cfg;x" or an empty name is refused.
bool cdatabase::IsValidTableName(const char* table) {
  if (!table || !*table) return false;
  for (const char* p = table; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!(isascii(c) && (isalnum(c) || c == '_'))) return false;
  }
  return true;
}

// Kind and path are kept even when opening fails. For SQLite the result is 1 when a connection is
// open afterwards (also one already open) and 0 when opening failed. The other kinds give 0 after
// creating their object if none exists, and a profile stays null while no maker is installed.
int cdatabase::OpenDatabase(ccallback* owner, int kind, const char* path) {
  owner_ = owner;
  kind_ = kind;
  CopyText(path_, sizeof path_, path);
  switch (kind) {
    case DB_KIND_SQLITE:
      if (sql_) {
        TraceMessage("Database already open\n");
        return 1;
      }
      sql_ = new csql(this);
      if (sql_->Open(path_) != SQLITE_OK) {
        // A database that is not there at all was already said, as such.
        if (!sql_->Absent()) TraceMessage("Could not open database\n");
        delete sql_;
        sql_ = nullptr;
        return 0;
      }
      return 1;
    case DB_KIND_CONFIGFILE:
      if (!file_) file_ = new cparamvalue();
      return 0;
    case DB_KIND_PROFILE:
      if (!profile_) {
        ProfileMaker maker = g_profileMaker.load();
        if (maker) profile_ = maker();
      }
      return 0;
    default:
      return 0;
  }
}

void cdatabase::CloseDatabase() {
  switch (kind_) {
    case DB_KIND_SQLITE:
      if (sql_) {
        sql_->Close();
        delete sql_;
        sql_ = nullptr;
      }
      break;
    case DB_KIND_CONFIGFILE:
      delete file_;
      file_ = nullptr;
      break;
    case DB_KIND_PROFILE:
      delete profile_;
      profile_ = nullptr;
      break;
    default:
      break;
  }
}

// Only records a kind in the range SQLite to profile and returns 1 for anything else; it opens and
// closes nothing.
int cdatabase::SetStorageKind(int kind) {
  if (kind < DB_KIND_SQLITE || kind > DB_KIND_PROFILE) return 1;
  kind_ = kind;
  return 0;
}

bool cdatabase::SqlReady() const { return kind_ == DB_KIND_SQLITE && sql_ && sql_->IsOpen(); }

// Precondition: sql_ exists; every caller checks SqlReady or sql_ first.
int cdatabase::Run(const char* sql) { return sql_->Exec(sql); }

// The hook gets the statement text and the three numbers, but only while broadcast_ is nonzero and
// a hook is set.
int cdatabase::RunChange(const char* sql, int first, int second, int third) {
  int rc = Run(sql);
  // Peers see exactly the statement that ran here, whatever its result.
  if (broadcast_ && changeHook_)
    changeHook_(static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                static_cast<uint32_t>(third), sql);
  return rc;
}

// Every statement runs even after one fails, and the first non-OK code is returned: with {value
// update fails, time update succeeds} the value error comes back.
int cdatabase::RunChanges(std::initializer_list<const char*> statements) {
  int rc = SQLITE_OK;
  for (const char* sql : statements) {
    int r = RunChange(sql);
    if (rc == SQLITE_OK) rc = r;
  }
  return rc;
}

// Example: a row reported as "val = 8080" copies "8080" into dest and returns 1. With no row,
// result_ stays empty, so the result is 0 with *error SQLITE_OK, meaning the value is known to be
// missing.
int cdatabase::SelectValue(const char* sql, char* dest, size_t destSize, int* error) {
  result_[0] = '\0';
  int rc = Run(sql);
  const char* eq = strstr(result_, " = ");
  if (error) {
    // Every reported row leaves text behind; one without " = " is a value
    // the connection could not hand over.
    *error = rc != SQLITE_OK ? rc : (result_[0] && !eq ? SQLITE_TOOBIG : SQLITE_OK);
  }
  if (rc != SQLITE_OK || !eq) return 0;
  CopyText(dest, destSize, eq + 3);
  return 1;
}

// The statement's own error is ignored, so a failed select reads as no row.
bool cdatabase::RowExists(const char* sql) {
  result_[0] = '\0';
  Run(sql);
  return strstr(result_, " = ") != nullptr;
}

// The table name is cut to 100 characters in the message; without a connection only the code comes
// back.
int cdatabase::RefuseTable(const char* table) {
  char message[160];
  snprintf(message, sizeof message, "invalid table name: %.100s", table ? table : "(none)");
  return sql_ ? sql_->ReportError(SQLITE_ERROR, message) : SQLITE_ERROR;
}

int cdatabase::RefuseLong() {
  const char* message = "statement too long";
  return sql_ ? sql_->ReportError(SQLITE_TOOBIG, message) : SQLITE_TOOBIG;
}

// ---------------------------------------------------------------------------
// Named parameters

int cdatabase::GetParam(const char* table, const char* section, const char* param, char* text,
                        int* value, size_t textSize) {
  // Reset on every call so that GetOrSetParam sees only this read's failure.
  readError_ = SQLITE_OK;
  if (kind_ == DB_KIND_CONFIGFILE) {
    if (!file_ || !text) return 0;
    return file_->GetValue(table, section, param, text, "", textSize);
  }
  if (!SqlReady()) return 0;
  // found is as large as result_, so any value SelectValue can hand over fits before CopyText
  // trims it to textSize.
  char sec[ZV_SQL_QUOTED_SIZE], prm[ZV_SQL_QUOTED_SIZE], sql[kStatement];
  char found[sizeof result_];
  int ok = 0;
  if (!IsValidTableName(table)) {
    readError_ = RefuseTable(table);
  } else if (!SqlQuoteInto(section, sec) || !SqlQuoteInto(param, prm) ||
             !SqlFormat(sql, sizeof sql, "select val from %s where sec='%s' AND prm='%s';", table,
                        sec, prm)) {
    readError_ = RefuseLong();
  } else {
    int error = SQLITE_OK;
    ok = SelectValue(sql, found, sizeof found, &error);
    // TOOBIG from SelectValue means a row came back without " = "; it is reported on the
    // connection as an over-long stored value.
    if (error == SQLITE_TOOBIG && !ok) {
      readError_ = sql_->ReportError(SQLITE_TOOBIG, "stored value too long to read");
    } else if (!ok) {
      readError_ = error;
    }
  }
  if (ok) {
    CopyText(text, textSize, found);
    // Held at the ends of int, as every number the settings give: a wrapped
    // one (GlobalPort=4294967297 as 1) would look valid.
    if (value) *value = ctokenizer::ReadNumber(found);
    return 1;
  }
  // Past the readiness checks, a failed read clears text and value (when given), so callers see no
  // stale contents.
  CopyText(text, textSize, "");
  if (value) *value = 0;
  return 0;
}

int cdatabase::SetParam(const char* table, const char* section, const char* param,
                        const char* value) {
  if (kind_ == DB_KIND_CONFIGFILE) {
    if (file_) file_->SetValue(table, section, param, value);
    return 0;
  }
  if (!SqlReady()) return 0;
  if (!IsValidTableName(table)) return RefuseTable(table);
  char sec[ZV_SQL_QUOTED_SIZE], prm[ZV_SQL_QUOTED_SIZE], val[ZV_SQL_QUOTED_SIZE];
  if (!SqlQuoteInto(section, sec) || !SqlQuoteInto(param, prm) || !SqlQuoteInto(value, val))
    return RefuseLong();
  char select[kStatement], first[kStatement], second[kStatement];
  // One timestamp serves both the update path and the insert path.
  const long long now = SqlNow();

  if (!SqlFormat(select, sizeof select, "select idx from %s where sec='%s' AND prm='%s';", table,
                 sec, prm))
    return RefuseLong();
  // For an existing row, value and time are written by two separate statements, each broadcast on
  // its own.
  if (RowExists(select)) {
    if (!SqlFormat(first, sizeof first, "update %s set val='%s' where sec='%s' AND prm='%s';",
                   table, val, sec, prm) ||
        !SqlFormat(second, sizeof second, "update %s set tad=%lld where sec='%s' AND prm='%s';",
                   table, now, sec, prm))
      return RefuseLong();
    // A failed value update is not hidden by a successful time update.
    return RunChanges({first, second});
  }

  if (!SqlFormat(first, sizeof first,
                 "insert into %s(tad,sec,prm,val) values(%lld,'%s','%s','%s');", table, now, sec,
                 prm, val) ||
      !SqlFormat(second, sizeof second, "select rowid from %s where sec='%s' AND prm='%s';", table,
                 sec, prm))
    return RefuseLong();
  // For a new row, the rowid is read back after the insert and copied into idx, so idx equals
  // rowid for rows made here: rowid 7 gives "update ... set idx=7 where rowid=7".
  int rc = RunChange(first);
  // A refused insert must not read as success through the select after it.
  if (rc != SQLITE_OK) return rc;
  result_[0] = '\0';
  rc = RunChange(second);
  const char* eq = strstr(result_, " = ");
  // When the select yields no row text, its own result code is returned and idx stays unset.
  if (!eq) return rc;
  long long rowid = atoll(eq + 3);
  char update[kStatement];
  if (!SqlFormat(update, sizeof update, "update %s set idx=%lld where rowid=%lld;", table, rowid,
                 rowid))
    return RefuseLong();
  return RunChange(update);
}

int cdatabase::SetParamInt(const char* table, const char* section, const char* param, int value) {
  // 16 bytes hold any int in decimal: -2147483648 needs 11 characters plus the terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return SetParam(table, section, param, text);
}

int cdatabase::GetOrSetParam(const char* table, const char* section, const char* param, char* text,
                             const char* def, size_t textSize) {
  // Returns 1 when found; otherwise the read error, or SetParam's result after storing the
  // default.
  if (GetParam(table, section, param, text, nullptr, textSize)) return 1;
  // With no storage kind, nothing is written and text is left as GetParam left it.
  if (kind_ == DB_KIND_NONE) return 0;
  // Only a value known to be missing gets the default stored: after a read
  // that could not tell, a write would replace the value it could not see.
  if (readError_ != SQLITE_OK) {
    CopyText(text, textSize, def);
    return readError_;
  }
  // A null default is stored as an empty string.
  int rc = SetParam(table, section, param, def ? def : "");
  CopyText(text, textSize, def);
  return rc;
}

int cdatabase::GetOrSetParamInt(const char* table, const char* section, const char* param,
                                int* value, int def) {
  char text[ZV_DB_TEXT_SIZE];
  int found = 0;
  if (GetParam(table, section, param, text, &found, sizeof text)) {
    if (value) *value = found;
    return 1;
  }
  if (kind_ == DB_KIND_NONE) return 0;
  // value gets the default even when the read error is returned instead of storing it.
  if (value) *value = def;
  if (readError_ != SQLITE_OK) return readError_;
  return SetParamInt(table, section, param, def);
}

// Works only on SQLite and addresses the row by idx. An existing row is rewritten column by column
// with four broadcast updates; a missing one is inserted with that idx.
int cdatabase::SetParamAt(const char* table, const char* section, const char* param,
                          const char* value, int idx) {
  if (!SqlReady()) return 0;
  if (!IsValidTableName(table)) return RefuseTable(table);
  char sec[ZV_SQL_QUOTED_SIZE], prm[ZV_SQL_QUOTED_SIZE], val[ZV_SQL_QUOTED_SIZE];
  if (!SqlQuoteInto(section, sec) || !SqlQuoteInto(param, prm) || !SqlQuoteInto(value, val))
    return RefuseLong();
  char sql[kStatement];
  if (!SqlFormat(sql, sizeof sql, "select * from %s where idx=%d;", table, idx))
    return RefuseLong();
  const bool exists = RowExists(sql);
  const long long now = SqlNow();
  if (exists) {
    char s1[kStatement], s2[kStatement], s3[kStatement], s4[kStatement];
    if (!SqlFormat(s1, sizeof s1, "update %s set sec='%s' where idx=%d;", table, sec, idx) ||
        !SqlFormat(s2, sizeof s2, "update %s set prm='%s' where idx=%d;", table, prm, idx) ||
        !SqlFormat(s3, sizeof s3, "update %s set val='%s' where idx=%d;", table, val, idx) ||
        !SqlFormat(s4, sizeof s4, "update %s set tad=%lld where idx=%d;", table, now, idx))
      return RefuseLong();
    return RunChanges({s1, s2, s3, s4});
  }
  if (!SqlFormat(sql, sizeof sql,
                 "insert into %s(idx,tad,sec,prm,val) values(%d,%lld,'%s','%s','%s');", table, idx,
                 now, sec, prm, val))
    return RefuseLong();
  return RunChange(sql);
}

// Each of the three columns is read by its own select, and a column that cannot be read is
// cleared. The result reflects the last column, val, only. An invalid table name is refused once
// and leaves all three empty.
int cdatabase::GetParamAt(const char* table, char* section, char* param, char* value, int idx,
                          size_t textSize) {
  if (!SqlReady()) return 0;
  char sql[kStatement];
  char* dests[] = {section, param, value};
  const char* columns[] = {"sec", "prm", "val"};
  int found = 0;
  bool valid = IsValidTableName(table);
  if (!valid) RefuseTable(table);
  for (int i = 0; i < 3; ++i) {
    found = 0;
    if (valid &&
        SqlFormat(sql, sizeof sql, "select %s from %s where idx=%d;", columns[i], table, idx)) {
      char text[sizeof result_];
      found = SelectValue(sql, text, sizeof text);
      if (found) CopyText(dests[i], textSize, text);
    } else if (valid) {
      RefuseLong();
    }
    if (!found) CopyText(dests[i], textSize, "");
  }
  return found;
}

int cdatabase::DeleteParamAt(const char* table, int idx) {
  if (!SqlReady()) return 0;
  if (!IsValidTableName(table)) return RefuseTable(table);
  char sql[kStatement];
  if (!SqlFormat(sql, sizeof sql, "delete from %s where idx=%d;", table, idx)) return RefuseLong();
  return RunChange(sql);
}

// Runs a statement as given on an open connection, whatever kind_ says; it goes through Run, so
// the change hook never sees it. Null or empty text gives -1, and no connection gives
// SQLITE_MISUSE.
int cdatabase::ExecStatement(const char* sql) {
  if (!sql || !*sql) return -1;
  if (!sql_ || !sql_->IsOpen()) {
    TraceMessage("SQL database not open\n");
    return SQLITE_MISUSE;
  }
  return Run(sql);
}

// Replaces any current connection; a null name gives the bare directory path, and snprintf cuts
// paths at 512 bytes. Returns the open's SQLite code, and sql_ is null again on failure.
int cdatabase::OpenNamedDatabase(const char* name) {
  if (sql_) CloseNamedDatabase();
  char path[kNamedPathSize];
  snprintf(path, sizeof path, "\\tavrine\\databases\\%s", name ? name : "");
  sql_ = new csql(this);
  int rc = sql_->Open(path);
  if (rc != SQLITE_OK) {
    if (!sql_->Absent()) Diagnose(DIAG_DEBUG, "Could not open database\n");
    delete sql_;
    sql_ = nullptr;
  }
  return rc;
}

// Always returns 1, also when nothing was open.
int cdatabase::CloseNamedDatabase() {
  if (sql_) {
    delete sql_;
    sql_ = nullptr;
  } else {
    Diagnose(DIAG_DEBUG, "SQL database not open\n");
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Change broadcasting (SetBroadcast is defined with the link it opens,
// bncs/extra/ciac.cpp)

void cdatabase::SetProfileMaker(ProfileMaker maker) { g_profileMaker.store(maker); }

// RunChange uses the hook only while broadcast_ is set; the destructor clears it before anything
// else.
void cdatabase::SetChangeHook(ChangeHook hook) { changeHook_ = std::move(hook); }
