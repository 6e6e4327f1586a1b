// What the driver says to the user: every line goes to the view and, while
// logging, into the log (the diagnostics path's user sink is the driver's),
// and the log's old files are deleted at each new day of the log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/cdriver.h"
#include "support/clogfile.h"
#include "support/clogretention.h"
#include "support/diagnostics.h"
#include "support/textutil.h"

void cdriver::Say(const char* format, ...) {
  char text[ctallyengine::MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Diagnose(DIAG_USER, text);
}

struct cdriver::UserLineSink {
  static void Show(void* driver, const char* text) {
    static_cast<cdriver*>(driver)->ShowUserLine(text);
  }
};

void cdriver::InstallUserLineSink() { SetDiagUserSink(&UserLineSink::Show, this); }

// Every line meant for the user: to the view, and into the log while one is
// open. The log gets the line as the argument of "%s", so a '%' in it
// reaches the file unchanged.
void cdriver::ShowUserLine(const char* text) {
  if (view_) view_->ShowLine(text);
  LogLine(text);
  DeleteOldLogs();
}

void cdriver::LogLine(const char* text) {
  if (!log_) return;
  log_->WriteLog("%s", text);
  // Said once for each run of failures, in the list and on the debugger
  // output, since the log itself cannot carry it.
  int error = log_->TakeWriteError();
  if (error != 0) {
    char line[ctallyengine::MESSAGE_SIZE];
    FormatText(line, sizeof line, "!Error! - The log %s cannot be written: %s", log_->Path(),
               strerror(error));
    Diagnose(DIAG_DEBUG, (std::string(line) + "\n").c_str());
    Diagnose(DIAG_USER, line);
  }
}

// At the log's first file and at each change of day, once the line that
// opened the file is in it. What is said here comes back through
// ShowUserLine, by when the day has been taken.
void cdriver::DeleteOldLogs() {
  clogfile::Stamp today;
  if (!log_ || !log_->TakeNewDay(&today) || logKeepDays_ == 0) return;
  const std::string folder = log_->Path();
  int deleted = 0;
  std::vector<clogretention::Failure> failed;
  if (!clogretention::Sweep(folder.c_str(), today, logKeepDays_, &deleted, &failed)) {
    Say("!Error! - The log folder %s cannot be read: old logs are not deleted", folder.c_str());
    return;
  }
  if (deleted > 0)
    Say("%d log%s older than %d days deleted from %s", deleted, deleted == 1 ? "" : "s",
        static_cast<int>(logKeepDays_), folder.c_str());
  for (const clogretention::Failure& failure : failed)
    Say("!Error! - The old log %s cannot be deleted: %s", failure.path.c_str(),
        strerror(failure.error));
}
