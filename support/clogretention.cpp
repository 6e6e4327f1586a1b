/*
 * Finds daily log files older than a kept number of days and deletes them: ParseKeepDays reads
 * that number from setting text, IsExpired dates a YYYYMMDD.LOG name by day number, and Sweep
 * lists a folder and removes each expired regular file, counting removals and appending failures.
 */
#include "support/clogretention.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, so
// that two dates are compared by subtraction across months and years.
long DayNumber(int year, int month, int day) {
  // Years start in March so the leap day falls last; 1970-01-01 gives y 1969, era 4, dayOfYear
  // 306, dayOfEra 135080, total 0.
  const long y = month <= 2 ? year - 1 : year;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yearOfEra = y - era * 400;
  const long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int Digits(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The day a daily log's name stands for, false for any other name.
bool DayOfName(const char* name, long* day) {
  // Only the 12-character daily form matches; hourly names such as YYYYMMDD-HH.LOG never expire
  // here.
  if (name == nullptr || strlen(name) != 12) return false;
  for (int i = 0; i < 8; ++i)
    if (!isdigit(static_cast<unsigned char>(name[i]))) return false;
  if (name[8] != '.' || toupper(static_cast<unsigned char>(name[9])) != 'L' ||
      toupper(static_cast<unsigned char>(name[10])) != 'O' ||
      toupper(static_cast<unsigned char>(name[11])) != 'G')
    return false;
  const int year = Digits(name, 4);
  const int month = Digits(name + 4, 2);
  const int dayOfMonth = Digits(name + 6, 2);
  // Day 30 of month 2, or year 0, is refused rather than rolled into another day.
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 ||
      dayOfMonth > DaysInMonth(year, month))
    return false;
  *day = DayNumber(year, month, dayOfMonth);
  return true;
}

}  // namespace

bool clogretention::ParseKeepDays(const char* text, int* days) {
  *days = DEFAULT_KEEP_DAYS;
  if (text == nullptr) return true;
  while (IsBlank(*text)) ++text;
  const char* end = text + strlen(text);
  while (end > text && IsBlank(end[-1])) --end;
  if (end == text) return true;
  long value = 0;
  for (const char* at = text; at < end; ++at) {
    if (!isdigit(static_cast<unsigned char>(*at))) return false;
    value = value * 10 + (*at - '0');
    // Checked at each digit, so a long run of digits fails before it can overflow.
    if (value > MAX_KEEP_DAYS) return false;
  }
  *days = static_cast<int>(value);
  return true;
}

bool clogretention::IsExpired(const char* name, const clogfile::Stamp& today, int keepDays) {
  long day = 0;
  if (keepDays <= 0 || !DayOfName(name, &day)) return false;
  // Strictly greater: with keepDays 7, a file 7 days old stays and one 8 days old goes; names
  // dated after today never expire.
  return DayNumber(today.year, today.month, today.day) - day > keepDays;
}

bool clogretention::Sweep(const char* folder, const clogfile::Stamp& today, int keepDays,
                          int* deleted, std::vector<Failure>* failed) {
  *deleted = 0;
  if (keepDays <= 0) return true;
  std::vector<std::string> names;
  if (!port_listdir(folder, &names)) return false;
  std::string prefix = folder != nullptr ? folder : "";
  // A folder given without a trailing separator gets a backslash.
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  for (const std::string& name : names) {
    if (!IsExpired(name.c_str(), today, keepDays)) continue;
    const std::string path = prefix + name;
    // remove() would take an empty folder of that name too.
    struct stat info;
    if (port_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Cleared so that an errno left by port_stat is not reported; EIO is used when remove sets
    // none.
    errno = 0;
    if (port_remove(path.c_str()) == 0)
      ++*deleted;
    else
      failed->push_back(Failure{path, errno != 0 ? errno : EIO});
  }
  return true;
}
