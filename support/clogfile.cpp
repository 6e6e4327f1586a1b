/*
 * Appends stamped lines to a log whose path comes from OpenLog or, for the named constructors,
 * from a process-wide system folder lookup plus "logs/", with folders made and one retry after a
 * failed first open. OpenCurrent picks the file the mode names from one moment. WriteLog closes
 * the file on a new day or hour and reopens it through OpenCurrent, then WriteStamped formats and
 * flushes the line. Failed opens and writes leave an errno for TakeWriteError, and each new day is
 * kept for TakeNewDay.
 */
#include "support/clogfile.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/paths.h"
#include "support/trace.h"

namespace {

const int kLineBufferSize = 1024;
const size_t kSystemFolderSize = 384;

// Shared by every log; stored and loaded atomically, so installing it needs no lock.
std::atomic<clogfile::SystemFolderLookup> g_systemFolderLookup(nullptr);

// Milliseconds (0..999) come from the microseconds of gettimeofday; tm_year counts from 1900 and
// tm_mon from 0.
void LocalTimeNow(clogfile::Stamp* now) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  struct tm local;
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
  now->millisecond = static_cast<int>(tv.tv_usec / 1000);
}

// Any dot counts: "app.old" keeps its name while "app" becomes "app.log".
bool HasDot(const char* name) { return strchr(name, '.') != nullptr; }

}  // namespace

clogfile::clogfile()
    : mode_(MODE_SINGLE),
      lineFormat_(0),
      day_(0),
      hour_(0),
      stream_(nullptr),
      clock_(nullptr),
      clockContext_(nullptr) {
  path_[0] = '\0';
  snprintf(name_, sizeof(name_), "%s", "default.log");
  subFolder_[0] = '\0';
}

clogfile::clogfile(const char* name, int mode) : clogfile() { OpenNamed(nullptr, name, mode, 0); }

clogfile::clogfile(const char* name, int mode, int lineFormat) : clogfile() {
  OpenNamed(nullptr, name, mode, lineFormat);
}

clogfile::clogfile(const char* subFolder, const char* name, int mode, int lineFormat)
    : clogfile() {
  // A null sub-folder becomes "", which OpenNamed still treats as a sub-folder, because it picks
  // the path form by null alone.
  OpenNamed(subFolder != nullptr ? subFolder : "", name, mode, lineFormat);
}

clogfile::~clogfile() { CloseLog(); }

void clogfile::SetSystemFolderLookup(SystemFolderLookup lookup) {
  g_systemFolderLookup.store(lookup);
}

bool clogfile::SystemFolder(char* buffer, size_t size) {
  // Cleared first and again on failure, so no caller builds a path from a partial folder.
  buffer[0] = '\0';
  SystemFolderLookup lookup = g_systemFolderLookup.load();
  if (lookup == nullptr) {
    TraceMessage("Log %s: no system folder lookup installed", name_);
    return false;
  }
  if (!lookup(buffer, size)) {
    buffer[0] = '\0';
    TraceMessage("Log %s: system folder not found", name_);
    return false;
  }
  return true;
}

void clogfile::OpenNamed(const char* subFolder, const char* name, int mode, int lineFormat) {
  // Stored before the lookup, so name, mode and format hold even when the log stays closed.
  snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
  if (subFolder != nullptr) snprintf(subFolder_, sizeof(subFolder_), "%s", subFolder);
  SetLogMode(mode);
  lineFormat_ = lineFormat;

  char system[kSystemFolderSize];
  if (!SystemFolder(system, sizeof(system))) return;

  if (!HasDot(name_)) {
    const size_t used = strlen(name_);
    snprintf(name_ + used, sizeof(name_) - used, "%s", ".log");
  }

  char path[sizeof(path_)];
  int length;
  if (subFolder == nullptr) {
    length = snprintf(path, sizeof(path), "%slogs/%s", system, name_);
    printf("LOG FILE PATH1 '%s'\n", path);
  } else {
    length = snprintf(path, sizeof(path), "%slogs/%s/%s", system, subFolder_, name_);
  }
  // A path cut short would name another file or folder: no log rather than
  // a wrong one.
  if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) {
    TraceMessage("Log %s: the log path under %s is too long", name_, system);
    return;
  }
  if (OpenLog(path)) return;

  // First run on this installation: make the folders and try once more. In
  // single-file mode the path is the file itself, so only the folders above
  // it are made; in the dated modes the path is the folder of the files.
  char folder[sizeof(path_) + 16];
  snprintf(folder, sizeof(folder), "%slogs", system);
  // The results of port_mkdir are not checked; only the second OpenLog tells whether the log
  // opened.
  port_mkdir(folder);
  if (subFolder != nullptr) {
    snprintf(folder, sizeof(folder), "%slogs/%s", system, subFolder_);
    port_mkdir(folder);
  }
  if (mode_ != MODE_SINGLE) port_mkdir(path);
  if (subFolder == nullptr) printf("LOG FILE PATH2 '%s'\n", path);
  // Its result is dropped; a log still closed after it writes nothing.
  OpenLog(path);
}

int clogfile::OpenDeviceLog(int device) {
  char system[kSystemFolderSize];
  if (!SystemFolder(system, sizeof(system))) return 0;
  char path[sizeof(system) + 32];
  snprintf(path, sizeof(path), "%slogs/DEV_%03d.log", system, device);
  if (stream_ != nullptr) CloseLog();
  // Lines here are stamped by the current mode_ and lineFormat_, so a dated mode gives time-only
  // stamps.
  stream_ = port_fopen(path, "a");
  if (stream_ == nullptr) return 0;
  Stamp now;
  Now(&now);
  WriteStamped(now, "Log opened.");
  return 1;
}

void clogfile::SetClock(ClockFn clock, void* context) {
  clock_ = clock;
  clockContext_ = context;
}

void clogfile::Now(Stamp* now) {
  if (clock_ != nullptr) {
    clock_(now, clockContext_);
  } else {
    LocalTimeNow(now);
  }
}

void clogfile::SetLogMode(int mode) {
  if (mode == MODE_SINGLE || mode == MODE_DAILY || mode == MODE_HOURLY) mode_ = mode;
}

void clogfile::SetLineFormat(int lineFormat) { lineFormat_ = lineFormat; }

int clogfile::OpenCurrent(const Stamp& now) {
  char file[640];
  // In the dated modes path_ is the folder: hour 9 of day 5, month 3, year Y names
  // "<path_>\Y0305-09.LOG".
  if (mode_ == MODE_DAILY) {
    snprintf(file, sizeof(file), "%s\\%04d%02d%02d.LOG", path_, now.year, now.month, now.day);
  } else if (mode_ == MODE_HOURLY) {
    snprintf(file, sizeof(file), "%s\\%04d%02d%02d-%02d.LOG", path_, now.year, now.month,
             now.day, now.hour);
  } else {
    snprintf(file, sizeof(file), "%s", path_);
  }
  if (mode_ != MODE_SINGLE) {
    // Recorded before the open, even a failing one, so WriteLog compares later lines with the
    // moment this file was meant for.
    day_ = static_cast<uint32_t>(now.day);
    hour_ = static_cast<uint32_t>(now.hour);
    // YYYYMMDD as one number; a change in it, not a change of day_ alone, marks a new day for
    // TakeNewDay.
    const uint32_t key = static_cast<uint32_t>(now.year * 10000 + now.month * 100 + now.day);
    if (key != newDayKey_) {
      newDayKey_ = key;
      newDay_ = now;
      newDayPending_ = true;
    }
  }
  stream_ = port_fopen(file, "a");
  if (stream_ == nullptr) {
    // Only the first failure of a run is kept; errno 0 is reported as EIO, so a failure never
    // reads as none.
    if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    return 0;
  }
  // Stamped with the same moment that named the file.
  WriteStamped(now, "Log opened.");
  return 1;
}

int clogfile::OpenLog(const char* path) {
  // Opening again without closing would leak the open file: close it first.
  if (stream_ != nullptr) CloseLog();
  snprintf(path_, sizeof(path_), "%s", path != nullptr ? path : "");
  Stamp now;
  Now(&now);
  return OpenCurrent(now);
}

void clogfile::WriteLog(const char* format, ...) {
  // Only an open stream reaches the switch below, so after a failed dated reopen all later lines
  // are dropped.
  if (stream_ == nullptr || format == nullptr) return;
  char* text = static_cast<char*>(malloc(kLineBufferSize));
  if (text == nullptr) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, kLineBufferSize, format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';

  Stamp now;
  Now(&now);
  if (mode_ != MODE_SINGLE) {
    // Any change in the day of the month closes the file; the hourly check is skipped once the
    // file is closed, because the reopen below serves both cases.
    if (day_ != static_cast<uint32_t>(now.day)) CloseLog();
    if (mode_ == MODE_HOURLY && stream_ != nullptr && hour_ != static_cast<uint32_t>(now.hour))
      CloseLog();
  }
  if (stream_ == nullptr) OpenCurrent(now);  // its "Log opened." comes first
  WriteStamped(now, text);
  free(text);
}

void clogfile::WriteStamped(const Stamp& now, const char* text) {
  if (stream_ == nullptr) return;
  // Single-file lines carry the date because one file spans days; dated files stamp only the time,
  // since their name holds the date.
  if (lineFormat_ == FORMAT_BARE) {
    fprintf(stream_, "%s\n", text);
  } else if (mode_ == MODE_SINGLE) {
    if (lineFormat_ == FORMAT_MILLISECONDS) {
      fprintf(stream_, "%04d/%02d/%02d - %02d:%02d:%02d.%03d - %s\n", now.year, now.month,
              now.day, now.hour, now.minute, now.second, now.millisecond, text);
    } else {
      fprintf(stream_, "%04d/%02d/%02d - %02d:%02d:%02d - %s\n", now.year, now.month, now.day,
              now.hour, now.minute, now.second, text);
    }
  } else {
    if (lineFormat_ == FORMAT_MILLISECONDS) {
      fprintf(stream_, "%02d:%02d:%02d.%03d - %s\n", now.hour, now.minute, now.second,
              now.millisecond, text);
    } else {
      fprintf(stream_, "%02d:%02d:%02d - %s\n", now.hour, now.minute, now.second, text);
    }
  }
  // Every line is on disk when the call returns.
  if (fflush(stream_) != 0 || ferror(stream_)) {
    if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    // clearerr lets the next line's ferror reflect that line alone.
    clearerr(stream_);
  } else {
    writeError_ = 0;
    writeErrorTaken_ = false;
  }
}

int clogfile::TakeWriteError() {
  if (writeError_ == 0 || writeErrorTaken_) return 0;
  writeErrorTaken_ = true;
  return writeError_;
}

bool clogfile::TakeNewDay(Stamp* day) {
  if (!newDayPending_) return false;
  newDayPending_ = false;
  *day = newDay_;
  return true;
}

void clogfile::CloseLog() {
  if (stream_ == nullptr) return;
  // The closing line carries no stamp, and its write is not checked for errors.
  fputs("Log closed.\n", stream_);
  fclose(stream_);
  stream_ = nullptr;
}
