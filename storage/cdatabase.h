// The settings store: named parameters (table, section, parameter, value) in
// an SQLite file, in the sectioned configuration file, or (numbered fields
// only) in INI files reached through a device profile. Nothing throws;
// results follow the usual convention (1 found / 0 not; SQLite result code
// for operations that run SQL).
//
// Every text that goes into a statement is put between single quotes with its
// own single quotes doubled, so no value, section or parameter can change
// what a statement does. Table names must consist of letters, digits and
// underscores only; any other name is refused and reported like an SQL error
// (result SQLITE_ERROR, reads find nothing). A statement that would not fit
// its fixed buffer is refused the same way (SQLITE_TOOBIG), never cut; reads
// and writes have the same buffer, so names that a read refuses are refused
// by a write as well.
//
// Text destinations without an explicit size must hold at least
// ZV_DB_TEXT_SIZE bytes; longer values are cut to fit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "support/ccallback.h"

class csql;
class cdbprofile;
class cparamvalue;

#define ZV_DB_TEXT_SIZE 256

enum {
  DB_KIND_NONE = 0,
  DB_KIND_SQLITE = 1,
  DB_KIND_CONFIGFILE = 2,
  DB_KIND_PROFILE = 3,
};

// Event code of a change statement sent over the broadcast link.
#define EV_DB_CHANGE 4740

class cdatabase : public ccallback {
 public:
  cdatabase();
  virtual ~cdatabase();

  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  // SQLite mode: 1 when the file is open (also when it already was), 0 on
  // failure. Other kinds: 0.
  int OpenDatabase(ccallback* owner, int kind, const char* path);
  void CloseDatabase();
  // 1 for a kind outside 1..3 (nothing changes), else stores it, returns 0.
  int SetStorageKind(int kind);
  int GetStorageKind() const { return kind_; }

  // Named parameters.
  int GetParam(const char* table, const char* section, const char* param, char* text, int* value,
               size_t textSize = ZV_DB_TEXT_SIZE);
  int SetParam(const char* table, const char* section, const char* param, const char* value);
  int SetParamInt(const char* table, const char* section, const char* param, int value);
  // GetOrSet: 1 when found; when the read showed that no value is stored,
  // the default is stored and the result is that of the store. When the
  // read could not show it (its statement refused or failed, or the stored
  // value too long to be read), nothing is written: the destination gets the
  // default and the result is the read's error code.
  int GetOrSetParam(const char* table, const char* section, const char* param, char* text,
                    const char* def, size_t textSize = ZV_DB_TEXT_SIZE);
  int GetOrSetParamInt(const char* table, const char* section, const char* param, int* value,
                       int def);
  // Whether the last GetParam could not tell if a value is stored (its
  // statement refused or failed, or the value too long to be read): a caller
  // that stores defaults must not write after such a read.
  bool LastReadFailed() const { return readError_ != 0; }
  int SetParamAt(const char* table, const char* section, const char* param, const char* value,
                 int idx);
  int GetParamAt(const char* table, char* section, char* param, char* value, int idx,
                 size_t textSize = ZV_DB_TEXT_SIZE);
  int DeleteParamAt(const char* table, int idx);

  // Runs any SQL text on the open SQLite connection (the caller's own SQL,
  // run as given); -1 for an empty text, else the result code.
  int ExecStatement(const char* sql);
  int OpenNamedDatabase(const char* name);
  int CloseNamedDatabase();

  // Numbered record tables (DBX_NNN, IGN_NNN, CPM_NNN).
  int WriteField(int table, int field, int idx, const char* text);
  int WriteFieldInt(int table, int field, int idx, int value);
  int ReadField(int table, int field, int idx, char* dest, size_t destSize = ZV_DB_TEXT_SIZE);
  int FindField(int table, int field, const char* text);
  int WriteIgnEntry(int table, int idx, int delay, const char* text);
  int ReadIgnEntry(int table, int idx, int* delay, char* text, size_t textSize = ZV_DB_TEXT_SIZE);
  int WriteCpmEntry(int table, int row, const char* bitmap, const char* text);
  int ReadCpmEntry(int table, int row, char* bitmap, char* text, size_t textSize = ZV_DB_TEXT_SIZE);

  // Change broadcasting. While the flag is on, every change statement is
  // reported to the change hook right after it ran, whatever its result,
  // with its three integers (table, field and idx for a DBX value, else 0)
  // and its text. SetBroadcast with the flag set and no hook given yet opens
  // a link of this object's own that sends each change as event
  // EV_DB_CHANGE (bncs/extra/ciac.h). A hook, once there, stays for the
  // object's life.
  //
  // SetBroadcast is defined beside that link, in the UDP link's library
  // (zv_csi_extra, bncs/extra/ciac.cpp), not in this one: a program that
  // calls it must link that library, and the call itself brings the link
  // into the program. Linked without it, the program does not build, rather
  // than running with broadcasting that sends nothing.
  typedef std::function<void(uint32_t first, uint32_t second, uint32_t third, const char* sql)>
      ChangeHook;
  void SetChangeHook(ChangeHook hook);
  int SetBroadcast(int flag);
  int GetBroadcast() const { return broadcast_; }

  // Profile mode works on a device profile, which lives above storage: the
  // installation's library installs the maker (bncs/installhooks.h). Without
  // one, profile mode has no profile and its operations find nothing.
  typedef cdbprofile* (*ProfileMaker)();
  static void SetProfileMaker(ProfileMaker maker);

  // The last text a statement reported ("column = value").
  const char* GetResultText() const { return result_; }
  // True for a table name made of letters, digits and underscores only.
  static bool IsValidTableName(const char* table);

 private:
  bool SqlReady() const;
  // Runs a statement: empties nothing, returns the result code.
  int Run(const char* sql);
  // Runs a change statement and broadcasts its text when broadcasting is on.
  int RunChange(const char* sql, int first = 0, int second = 0, int third = 0);
  // Runs change statements in order, every one of them; the result is that
  // of the first that failed (SQLITE_OK when none did).
  int RunChanges(std::initializer_list<const char*> statements);
  // Empties the result text, runs a one-column select and copies the value
  // (text after the first " = ") into dest; 1 when found. With error given,
  // it receives SQLITE_OK when the select ran and its result is certain, the
  // statement's code when it failed, SQLITE_TOOBIG when a row came whose
  // value could not be reported.
  int SelectValue(const char* sql, char* dest, size_t destSize, int* error = nullptr);
  // Empties the result text and runs a select; true when it gave a row.
  bool RowExists(const char* sql);
  int RefuseTable(const char* table);
  int RefuseLong();
  bool ValidDbx(int table, int field, int idx) const;
  int ProfileDbxFile(int table, int field, char* file, size_t size);

  int32_t kind_;
  int32_t broadcast_;
  // SQLITE_OK when the last GetParam could tell whether the value is
  // stored, else the code of why it could not.
  int32_t readError_;
  char result_[2048];
  char path_[256];
  ccallback* owner_;
  csql* sql_;
  cdbprofile* profile_;
  cparamvalue* file_;
  ChangeHook changeHook_;
};
