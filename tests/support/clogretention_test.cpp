// Which daily logs are old, and their deleting when the log starts a day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/clogfile.h"
#include "support/clogretention.h"
#include "tests/common/testenv.h"

namespace {

// A stamp at noon of the given day, for the cases that look only at the date.
clogfile::Stamp Day(int year, int month, int day) { return {year, month, day, 12, 0, 0, 0}; }

TEST(clogretention, KeepDaysSetting) {
  struct Case {
    const char* text;
    bool valid;
    int days;
  };
  // Null, empty or blank text keeps the default of 31. Otherwise only plain decimal digits, with
  // whitespace around them allowed, from 0 to 3650 are accepted. Every refused text also sets days
  // to 31, so the output never stays at its starting -1.
  const Case cases[] = {
      {nullptr, true, 31}, {"", true, 31},       {"  ", true, 31},     {"0", true, 0},
      {"7", true, 7},      {" 14\t", true, 14},  {"3650", true, 3650}, {"3651", false, 31},
      {"-1", false, 31},   {"+5", false, 31},    {"abc", false, 31},   {"12 days", false, 31},
      {"1.5", false, 31},  {"99999999999999999999", false, 31},
  };
  for (const Case& c : cases) {
    int days = -1;
    EXPECT_EQ(clogretention::ParseKeepDays(c.text, &days), c.valid) << (c.text ? c.text : "null");
    EXPECT_EQ(days, c.days) << (c.text ? c.text : "null");
  }
}

TEST(clogretention, WhichLogsAreOld) {
  struct Case {
    const char* name;
    clogfile::Stamp today;
    int keepDays;
    bool expired;
  };
  // A name counts only if it is eight digits of a real date followed by .LOG in either case. The
  // year must be above 0, the month 1 to 12, and the day must exist in that month and year, so a
  // 29th of February in a year without one is refused.
  const Case cases[] = {
      // Kept for 31 days: the day 31 days back stays, the one before goes.
      {"20240130.LOG", Day(2024, 3, 1), 31, false},
      {"20240129.LOG", Day(2024, 3, 1), 31, true},
      {"20240129.log", Day(2024, 3, 1), 31, true},
      {"20240301.LOG", Day(2024, 3, 1), 31, false},
      {"20250101.LOG", Day(2024, 3, 1), 1, false},  // after today: the clock was put back
      {"19990101.LOG", Day(2024, 3, 1), 0, false},  // 0 keeps all
      // Across the end of a year and of February, leap or not.
      {"20231231.LOG", Day(2024, 1, 5), 5, false},
      {"20231230.LOG", Day(2024, 1, 5), 5, true},
      {"20240229.LOG", Day(2024, 3, 1), 1, false},
      {"20240228.LOG", Day(2024, 3, 1), 1, true},
      {"20230228.LOG", Day(2023, 3, 1), 1, false},
      {"20230227.LOG", Day(2023, 3, 1), 1, true},
      // Not a name the daily log gives: never touched, however old.
      {"20000101-10.LOG", Day(2024, 3, 1), 1, false},
      {"20000101.LOG.bak", Day(2024, 3, 1), 1, false},
      {"x20000101.LOG", Day(2024, 3, 1), 1, false},
      {"2000010.LOG", Day(2024, 3, 1), 1, false},
      {"20000101.TXT", Day(2024, 3, 1), 1, false},
      {"20230229.LOG", Day(2024, 3, 1), 1, false},
      {"20001301.LOG", Day(2024, 3, 1), 1, false},
      {"20000100.LOG", Day(2024, 3, 1), 1, false},
      {"00000101.LOG", Day(2024, 3, 1), 1, false},
      {"DEV_001.log", Day(2024, 3, 1), 1, false},
      {"", Day(2024, 3, 1), 1, false},
  };
  // keepDays counts back from today's date. With 5 kept and today the 5th, the 31st of the month
  // before is 5 days back and stays, while the 30th is 6 back and goes.
  for (const Case& c : cases)
    EXPECT_EQ(clogretention::IsExpired(c.name, c.today, c.keepDays), c.expired)
        << c.name << " keeping " << c.keepDays;
}

// Lists the folder's entries through port_listdir; the expected lists below are in name order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  port_listdir(folder.c_str(), &names);
  return names;
}

// The log announces its first day and each new one, and the sweep then
// takes what that day has made old, leaving everything else.
TEST(clogretention, DailyLogSweepsAtEachNewDay) {
  // Old daily logs (one with a lowercase extension), an hourly name and a text file, plus a folder
  // with a daily log's name.
  const std::string native = TestDriveCNative() + "/retention";
  const std::string folder = TestDriveC() + "\\retention";
  for (const char* name : {"20240226.LOG", "20240227.LOG", "20240228.log", "20000101-00.LOG",
                           "notes.txt"})
    WriteNativeFile(native + "/" + name, "old\n");
  MakeNativeFolders(native + "/20000102.LOG");  // a folder, not a log

  // One minute before midnight, so a small move of the clock reaches the next day.
  clogfile::Stamp now = {2024, 3, 1, 23, 59, 0, 0};
  clogfile log;
  log.SetClock([](clogfile::Stamp* out, void* at) { *out = *static_cast<clogfile::Stamp*>(at); },
               &now);
  log.SetLogMode(clogfile::MODE_DAILY);
  ASSERT_EQ(log.OpenLog(folder.c_str()), 1);

  clogfile::Stamp day;
  // Opening announces the first day once; asking again gives nothing until the day changes.
  ASSERT_TRUE(log.TakeNewDay(&day));
  EXPECT_EQ(day.day, 1);
  EXPECT_FALSE(log.TakeNewDay(&day));
  int deleted = -1;
  std::vector<clogretention::Failure> failed;
  // Two days are kept on the 1st of March in a leap year. The 26th and 27th go, while the 28th,
  // the lowercase one, is two days back and stays. The folder with a log name, the hourly name and
  // the text file are left alone, and only the two deleted files are counted.
  ASSERT_TRUE(clogretention::Sweep(folder.c_str(), day, 2, &deleted, &failed));
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"20000101-00.LOG", "20000102.LOG",
                                                     "20240228.log", "20240301.LOG",
                                                     "notes.txt"}));

  log.WriteLog("same day");
  // Writes on the same day announce nothing.
  EXPECT_FALSE(log.TakeNewDay(&day));
  now = {2024, 3, 2, 0, 0, 1, 0};
  log.WriteLog("next day");
  ASSERT_TRUE(log.TakeNewDay(&day));
  EXPECT_EQ(day.month * 100 + day.day, 302);
  // A trailing backslash on the folder is accepted. From the 2nd, the 28th is three days back and
  // is the one file deleted.
  ASSERT_TRUE(clogretention::Sweep((folder + "\\").c_str(), day, 2, &deleted, &failed));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"20000101-00.LOG", "20000102.LOG",
                                                     "20240301.LOG", "20240302.LOG",
                                                     "notes.txt"}));
  log.CloseLog();

  // A missing folder makes the sweep fail.
  EXPECT_FALSE(clogretention::Sweep((folder + "\\missing").c_str(), day, 2, &deleted, &failed));
}

}  // namespace
