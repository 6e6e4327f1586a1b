// Numbered record tables of the settings database: DBX_NNN (ten numbered
// text fields per record), IGN_NNN (delay and text) and CPM_NNN (bitmap name
// and text). They share the connection, result text, quoting and change
// broadcasting of the named parameters.
#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "storage/cdatabase.h"
#include "storage/cdbprofile.h"
#include "storage/csql.h"
#include "storage/sqlformat.h"
#include "support/textutil.h"

namespace {

// Statement buffers, the same for reads and writes.
const size_t kStatement = ZV_SQL_STATEMENT_SIZE;
const char* const kProfileMissing = "- - -";
const char* const kSqlMissing = "!!!";

}  // namespace

bool cdatabase::ValidDbx(int table, int field, int idx) const {
  return table >= 1 && table <= 999 && field >= 0 && field <= 9 && idx >= 1 && idx <= 4096;
}

// The INI file that holds a field in profile mode, from the device profile of
// the table number; 0 when the profile names none (empty or "NONE").
int cdatabase::ProfileDbxFile(int table, int field, char* file, size_t size) {
  char key[32];
  snprintf(key, sizeof key, "DatabaseFile_%01d", field);
  char value[257] = "";
  profile_->ReadDeviceString(table, "Database", key, value, 256, "");
  if (!value[0] || strcmp(value, "NONE") == 0) return 0;
  CopyText(file, size, value);
  return 1;
}

// ---------------------------------------------------------------------------
// DBX family

int cdatabase::WriteField(int table, int field, int idx, const char* text) {
  if (!ValidDbx(table, field, idx) || !text) return 0;
  if (kind_ == DB_KIND_PROFILE) {
    char file[257], section[32], key[16];
    if (!profile_ || !ProfileDbxFile(table, field, file, sizeof file)) return 0;
    snprintf(section, sizeof section, "Database_%01d", field);
    snprintf(key, sizeof key, "%04d", idx);
    profile_->WriteProfileString(file, section, key, text);
    return 0;
  }
  if (!SqlReady()) return 0;
  char quoted[ZV_SQL_QUOTED_SIZE];
  if (!SqlQuoteInto(text, quoted)) return RefuseLong();
  char sql[kStatement];
  if (!SqlFormat(sql, sizeof sql, "select * from DBX_%03d where idx=%d;", table, idx))
    return RefuseLong();
  const bool exists = RowExists(sql);
  const long long now = SqlNow();
  if (exists) {
    char tad[kStatement];
    if (!SqlFormat(sql, sizeof sql, "update DBX_%03d set db%d='%s' where idx=%d;", table, field,
                   quoted, idx) ||
        !SqlFormat(tad, sizeof tad, "update DBX_%03d set tad=%lld where idx=%d;", table, now, idx))
      return RefuseLong();
    // The value update is broadcast with the field it changed; a failed
    // value update is not hidden by a successful time update.
    int rc = RunChange(sql, table, field, idx);
    int tadRc = RunChange(tad);
    return rc != SQLITE_OK ? rc : tadRc;
  }
  if (!SqlFormat(sql, sizeof sql, "insert into DBX_%03d(idx,tad,db%d) values(%d,%lld,'%s');", table,
                 field, idx, now, quoted))
    return RefuseLong();
  return RunChange(sql, table, field, idx);
}

int cdatabase::WriteFieldInt(int table, int field, int idx, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteField(table, field, idx, text);
}

int cdatabase::ReadField(int table, int field, int idx, char* dest, size_t destSize) {
  if (!dest) return 0;
  if (!ValidDbx(table, field, idx)) {
    CopyText(dest, destSize, "");
    return 0;
  }
  if (kind_ == DB_KIND_PROFILE) {
    char file[257], section[32], key[16];
    if (!profile_ || !ProfileDbxFile(table, field, file, sizeof file)) {
      CopyText(dest, destSize, kProfileMissing);
      return 0;
    }
    snprintf(section, sizeof section, "Database_%01d", field);
    snprintf(key, sizeof key, "%04d", idx);
    char value[257] = "";
    profile_->ReadProfileString(file, section, key, value, 256, kProfileMissing);
    CopyText(dest, destSize, value);
    return 1;
  }
  if (!SqlReady()) return 0;
  char sql[kStatement];
  SqlFormat(sql, sizeof sql, "select db%d from DBX_%03d where idx=%d;", field, table, idx);
  char value[sizeof result_];
  if (SelectValue(sql, value, sizeof value)) {
    // The stored value is the text as written: SQL has already turned the
    // doubled quotes of the statement back into single ones.
    CopyText(dest, destSize, value);
    return 1;
  }
  CopyText(dest, destSize, kSqlMissing);
  return 0;
}

int cdatabase::FindField(int table, int field, const char* text) {
  if (kind_ == DB_KIND_NONE) return -1;
  if (kind_ == DB_KIND_CONFIGFILE) return 0;
  if (table < 1 || table > 999 || field < 0 || field > 9 || !text) return -1;
  if (kind_ == DB_KIND_PROFILE) {
    char file[257], section[32], key[16];
    if (!profile_ || !ProfileDbxFile(table, field, file, sizeof file)) return -1;
    snprintf(section, sizeof section, "Database_%01d", field);
    for (int i = 1; i <= 999; ++i) {
      snprintf(key, sizeof key, "%04d", i);
      char value[257] = "";
      // No default: a search must not write every key it misses into the
      // file; a missing key reads empty and ends the search.
      profile_->ReadProfileString(file, section, key, value, 256, nullptr);
      if (!value[0]) break;
      if (strcmp(value, text) == 0) return i;
    }
    return -1;
  }
  if (!SqlReady()) return -1;
  char quoted[ZV_SQL_QUOTED_SIZE], sql[kStatement];
  if (!SqlQuoteInto(text, quoted) ||
      !SqlFormat(sql, sizeof sql, "select idx from DBX_%03d where db%d='%s';", table, field,
                 quoted)) {
    RefuseLong();
    return -1;
  }
  char value[sizeof result_];
  if (!SelectValue(sql, value, sizeof value)) return -1;
  return atoi(value);
}

// ---------------------------------------------------------------------------
// IGN family

int cdatabase::WriteIgnEntry(int table, int idx, int delay, const char* text) {
  if (!SqlReady()) return 0;
  if (delay <= 0) delay = 1000;
  char quoted[ZV_SQL_QUOTED_SIZE];
  if (!SqlQuoteInto(text, quoted)) return RefuseLong();
  char sql[kStatement];
  if (!SqlFormat(sql, sizeof sql, "select * from IGN_%03d where idx=%d;", table, idx))
    return RefuseLong();
  const bool exists = RowExists(sql);
  const long long now = SqlNow();
  if (exists) {
    char s1[kStatement], s2[kStatement], s3[kStatement];
    if (!SqlFormat(s1, sizeof s1, "update IGN_%03d set dly=%d where idx=%d;", table, delay, idx) ||
        !SqlFormat(s2, sizeof s2, "update IGN_%03d set app='%s' where idx=%d;", table, quoted,
                   idx) ||
        !SqlFormat(s3, sizeof s3, "update IGN_%03d set tad=%lld where idx=%d;", table, now, idx))
      return RefuseLong();
    return RunChanges({s1, s2, s3});
  }
  if (!SqlFormat(sql, sizeof sql, "insert into IGN_%03d(idx,tad,dly,app) values(%d,%lld,%d,'%s');",
                 table, idx, now, delay, quoted))
    return RefuseLong();
  return RunChange(sql);
}

int cdatabase::ReadIgnEntry(int table, int idx, int* delay, char* text, size_t textSize) {
  if (!SqlReady()) return 0;
  char sql[kStatement], value[sizeof result_];
  SqlFormat(sql, sizeof sql, "select dly from IGN_%03d where idx=%d;", table, idx);
  int d = SelectValue(sql, value, sizeof value) ? atoi(value) : 0;
  if (delay) *delay = d;
  SqlFormat(sql, sizeof sql, "select app from IGN_%03d where idx=%d;", table, idx);
  if (SelectValue(sql, value, sizeof value)) {
    CopyText(text, textSize, value);
    return 1;
  }
  CopyText(text, textSize, "");
  return 0;
}

// ---------------------------------------------------------------------------
// CPM family. Records are found and changed by idx, the record number the
// caller gives, so that a write and a later read meet the same record.

int cdatabase::WriteCpmEntry(int table, int row, const char* bitmap, const char* text) {
  if (!SqlReady()) return 0;
  char bmp[ZV_SQL_QUOTED_SIZE], app[ZV_SQL_QUOTED_SIZE];
  if (!SqlQuoteInto(bitmap, bmp) || !SqlQuoteInto(text, app)) return RefuseLong();
  char sql[kStatement];
  if (!SqlFormat(sql, sizeof sql, "select * from CPM_%03d where idx=%d;", table, row))
    return RefuseLong();
  const bool exists = RowExists(sql);
  const long long now = SqlNow();
  if (exists) {
    char s1[kStatement], s2[kStatement], s3[kStatement];
    if (!SqlFormat(s1, sizeof s1, "update CPM_%03d set bmp='%s' where idx=%d;", table, bmp, row) ||
        !SqlFormat(s2, sizeof s2, "update CPM_%03d set app='%s' where idx=%d;", table, app, row) ||
        !SqlFormat(s3, sizeof s3, "update CPM_%03d set tad=%lld where idx=%d;", table, now, row))
      return RefuseLong();
    return RunChanges({s1, s2, s3});
  }
  if (!SqlFormat(sql, sizeof sql,
                 "insert into CPM_%03d(idx,tad,bmp,app) values(%d,%lld,'%s','%s');", table, row,
                 now, bmp, app))
    return RefuseLong();
  return RunChange(sql);
}

int cdatabase::ReadCpmEntry(int table, int row, char* bitmap, char* text, size_t textSize) {
  if (!SqlReady()) return 0;
  char sql[kStatement], value[sizeof result_];
  SqlFormat(sql, sizeof sql, "select bmp from CPM_%03d where idx=%d;", table, row);
  if (!SelectValue(sql, value, sizeof value)) {
    CopyText(bitmap, textSize, "");
    return 0;
  }
  CopyText(bitmap, textSize, value);
  SqlFormat(sql, sizeof sql, "select app from CPM_%03d where idx=%d;", table, row);
  if (!SelectValue(sql, value, sizeof value)) {
    CopyText(text, textSize, "");
    return 0;
  }
  CopyText(text, textSize, value);
  return 1;
}
