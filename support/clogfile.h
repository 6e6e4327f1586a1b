// A log file that appends time-stamped lines: one fixed file (mode 0), or one
// file per day (mode 1, "<folder>\YYYYMMDD.LOG") or per hour (mode 2,
// "<folder>\YYYYMMDD-HH.LOG") in a folder, switching files by itself at the
// first line written in a new day or hour. Every line is flushed at once.
// One object is used by one thread.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>

class clogfile {
 public:
  enum { MODE_SINGLE = 0, MODE_DAILY = 1, MODE_HOURLY = 2 };
  enum { FORMAT_SECONDS = 0, FORMAT_MILLISECONDS = 1, FORMAT_BARE = 2 };

  // A moment of local time, as the log stamps lines and names files.
  struct Stamp {
    int year;
    int month;  // 1..12
    int day;    // 1..31
    int hour;
    int minute;
    int second;
    int millisecond;
  };
  // Where the log reads the time; tests install their own clock.
  typedef void (*ClockFn)(Stamp* now, void* context);

  // Name "default.log", no sub-folder, mode/format/day/hour 0, closed.
  clogfile();

  // Named logs under "<system folder>logs/". The system folder belongs to the
  // installation's system paths, which live in a library built on this one:
  // the code that owns them installs the lookup with SetSystemFolderLookup.
  // Without a lookup (or when it fails) these logs stay closed and say why
  // through TraceMessage.
  // A name without a "." gets ".log" appended; names and sub-folders are cut
  // to 63 characters.
  clogfile(const char* name, int mode);
  clogfile(const char* name, int mode, int lineFormat);
  clogfile(const char* subFolder, const char* name, int mode, int lineFormat);

  // CloseLog.
  ~clogfile();

  // Copies path (cut to 511 characters) and opens the file the mode names;
  // its folder must exist. 1 when opened, else 0 (nothing reported).
  int OpenLog(const char* path);
  // Appends one line (text cut to 1023 characters); dropped while closed.
  void WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes "Log closed.\n" and closes; nothing when already closed.
  void CloseLog();
  // 0, 1 or 2, taking effect at the next open; other values are ignored.
  void SetLogMode(int mode);
  // 1 milliseconds, 2 bare text, anything else seconds; from the next line.
  void SetLineFormat(int lineFormat);

  // Opens "<system folder>logs/DEV_%03d.log" for appending (single-file use;
  // the path field, day and hour are left alone, no folder is created).
  int OpenDeviceLog(int device);

  bool IsOpen() const { return stream_ != nullptr; }
  // The path given to OpenLog (the folder in the dated modes).
  const char* Path() const { return path_; }
  // The errno of a failed open or write, given once for each run of
  // failures (0 otherwise); a line that reaches the file ends the run. Lets
  // the owner say, once, that its lines are being lost.
  int TakeWriteError();

  // In the dated modes, true once for each day the log opens a file for
  // (its first open included, and whether or not the file opened), with the
  // moment that named it: lets the owner tidy the folder at the change of
  // day, outside the writing of a line.
  bool TakeNewDay(Stamp* day);

  // Null restores the local time of the system.
  void SetClock(ClockFn clock, void* context);

  // Fills buffer (size bytes) with the system folder, ending in a separator;
  // false when it cannot be found.
  typedef bool (*SystemFolderLookup)(char* buffer, size_t size);
  // Process-wide; null removes the lookup.
  static void SetSystemFolderLookup(SystemFolderLookup lookup);

 private:
  void OpenNamed(const char* subFolder, const char* name, int mode, int lineFormat);
  bool SystemFolder(char* buffer, size_t size);
  void Now(Stamp* now);
  int OpenCurrent(const Stamp& now);
  void WriteStamped(const Stamp& now, const char* text);

  char path_[512];
  char name_[64];
  char subFolder_[64];
  int32_t mode_;
  int32_t lineFormat_;
  uint32_t day_;
  uint32_t hour_;
  FILE* stream_;
  ClockFn clock_;
  void* clockContext_;
  int writeError_ = 0;
  bool writeErrorTaken_ = false;
  Stamp newDay_{};
  uint32_t newDayKey_ = 0;  // YYYYMMDD of the last day announced
  bool newDayPending_ = false;

  clogfile(const clogfile&) = delete;
  clogfile& operator=(const clogfile&) = delete;
};
