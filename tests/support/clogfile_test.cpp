/*
 * Tests the clogfile log writer: which file it writes in each mode, how it stamps and formats
 * lines, how it behaves when closed or after a failed open, and where named logs land under a
 * system folder. A TestClock handed to SetClock fixes the time that each open and write sees, so a
 * test moves the clock between writes to cross an hour or a day. Each test writes into a fresh
 * folder from NewDriveFolder. It opens the log through the folder's Windows path and checks the
 * files through the native one. The system folder lookup is process-wide state, and the tests that
 * install it set it back to nullptr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "support/clogfile.h"
#include "tests/common/testenv.h"

namespace {

// Read has the callback shape that SetClock takes. The context is the TestClock itself, so
// changing now between calls changes what the log reads next.
struct TestClock {
  clogfile::Stamp now;
  static void Read(clogfile::Stamp* out, void* context) {
    *out = static_cast<TestClock*>(context)->now;
  }
  void Set(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    now = {year, month, day, hour, minute, second, ms};
  }
};

// A fresh folder on the tests' drive c:; returns its Windows path and fills
// the native one.
std::string NewDriveFolder(std::string* native) {
  // The counter gives each folder a name unique in the process (logs1, logs2 and so on), so no
  // test sees another's files.
  static int counter = 0;
  std::string name = "logs" + std::to_string(++counter);
  *native = TestDriveCNative() + "/" + name;
  MakeNativeFolders(*native);
  // The same folder with a backslash, the form in which the code under test is given paths.
  return TestDriveC() + "\\" + name;
}

TEST(clogfile, DailyModeSwitchesFileAtMidnight) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  TestClock clock;
  clogfile log;
  log.SetClock(&TestClock::Read, &clock);
  // Daily mode takes a folder and names each file by its day as YYYYMMDD.LOG.
  log.SetLogMode(clogfile::MODE_DAILY);

  clock.Set(2018, 1, 10, 23, 59, 58);
  ASSERT_EQ(log.OpenLog(folder.c_str()), 1);
  clock.Set(2018, 1, 10, 23, 59, 59);
  log.WriteLog("%s", "last of the day");
  // Past midnight, the write first closes the old day's file with its closing line and then opens
  // the next. The new file's opening line carries the time of this write.
  clock.Set(2018, 1, 11, 0, 0, 3);
  log.WriteLog("%s", "first of the next");
  log.CloseLog();

  // In daily mode the lines carry only the time; the date is in the file name.
  EXPECT_EQ(ReadNativeTextFile(native + "/20180110.LOG"),
            "23:59:58 - Log opened.\n23:59:59 - last of the day\nLog closed.\n");
  EXPECT_EQ(ReadNativeTextFile(native + "/20180111.LOG"),
            "00:00:03 - Log opened.\n00:00:03 - first of the next\nLog closed.\n");
}

TEST(clogfile, HourlyModeSwitchesOnHourAndOnDay) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  TestClock clock;
  clogfile log;
  log.SetClock(&TestClock::Read, &clock);
  // Hourly files are named YYYYMMDD-HH.LOG, so a new hour starts a new file, and so does a new day
  // at the same hour.
  log.SetLogMode(clogfile::MODE_HOURLY);

  clock.Set(2018, 1, 10, 10, 15, 0);
  ASSERT_EQ(log.OpenLog(folder.c_str()), 1);
  clock.Set(2018, 1, 10, 10, 59, 59);
  log.WriteLog("a");  // same hour: same file
  clock.Set(2018, 1, 10, 11, 0, 0);
  log.WriteLog("b");  // next hour
  clock.Set(2018, 1, 11, 11, 20, 0);
  log.WriteLog("c");  // same hour, next day
  log.CloseLog();

  EXPECT_EQ(ReadNativeTextFile(native + "/20180110-10.LOG"),
            "10:15:00 - Log opened.\n10:59:59 - a\nLog closed.\n");
  EXPECT_EQ(ReadNativeTextFile(native + "/20180110-11.LOG"),
            "11:00:00 - Log opened.\n11:00:00 - b\nLog closed.\n");
  EXPECT_EQ(ReadNativeTextFile(native + "/20180111-11.LOG"),
            "11:20:00 - Log opened.\n11:20:00 - c\nLog closed.\n");
}

TEST(clogfile, LineFormatsByModeAndFormat) {
  struct Case {
    int mode;
    int format;
    const char* line;
  };
  // Modes 0, 1 and 2 are single, daily and hourly, as the paths below show. Format 0 puts the date
  // first only in the single mode, format 1 adds milliseconds in three digits (42 gives .042),
  // format 2 writes the bare text, and format 7 gives the same line as format 0.
  const Case cases[] = {
      {0, 0, "2018/01/10 - 19:22:09 - abc 100%\n"},
      {0, 1, "2018/01/10 - 19:22:09.042 - abc 100%\n"},
      {0, 2, "abc 100%\n"},
      {0, 7, "2018/01/10 - 19:22:09 - abc 100%\n"},
      {1, 0, "19:22:09 - abc 100%\n"},
      {1, 1, "19:22:09.042 - abc 100%\n"},
      {1, 2, "abc 100%\n"},
      {2, 1, "19:22:09.042 - abc 100%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " format " << c.format);
    std::string native;
    const std::string folder = NewDriveFolder(&native);
    TestClock clock;
    clock.Set(2018, 1, 10, 19, 22, 9, 42);
    clogfile log;
    log.SetClock(&TestClock::Read, &clock);
    log.SetLogMode(c.mode);
    log.SetLineFormat(c.format);
    // The single mode takes a file path; the other modes take a folder.
    const std::string path = c.mode == 0 ? folder + "\\single.log" : folder;
    ASSERT_EQ(log.OpenLog(path.c_str()), 1);
    // Already formatted text goes in through "%s": its "%" stays.
    log.WriteLog("%s", "abc 100%");
    const std::string file = c.mode == 0   ? native + "/single.log"
                             : c.mode == 1 ? native + "/20180110.LOG"
                                           : native + "/20180110-19.LOG";
    std::string content = ReadNativeTextFile(file);
    // The first line is the opening line, so everything after it must be exactly the one message
    // line. The file is read while the log is still open.
    size_t firstLineEnd = content.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_NE(content.find("Log opened.\n"), std::string::npos);
    EXPECT_EQ(content.substr(firstLineEnd + 1), c.line);  // flushed at once
  }
}

TEST(clogfile, ClosedLogWritesNothingAndClosesOnce) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  {
    clogfile log;
    // A log that was never opened drops writes and ignores close, and no default file appears.
    log.WriteLog("dropped");
    log.CloseLog();
    EXPECT_FALSE(log.IsOpen());
  }
  EXPECT_FALSE(NativeExists(native + "/default.log"));

  clogfile log;
  ASSERT_EQ(log.OpenLog((folder + "\\one.log").c_str()), 1);
  log.CloseLog();
  // The second close writes no second closing line, and the write after it is dropped.
  log.CloseLog();
  log.WriteLog("after close");
  std::string content = ReadNativeTextFile(native + "/one.log");
  EXPECT_NE(content.find("Log opened.\nLog closed.\n"), std::string::npos);
  EXPECT_EQ(content.find("Log closed.\nLog closed."), std::string::npos);
  EXPECT_EQ(content.find("after close"), std::string::npos);
}

TEST(clogfile, OpenFailsQuietlyOnMissingFolder) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  clogfile log;
  log.SetLogMode(clogfile::MODE_DAILY);
  // Both streams are captured to show that the failed open prints nothing.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(log.OpenLog((folder + "\\missing").c_str()), 0);
  log.WriteLog("lost");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(log.IsOpen());
  // The failed open does not create the missing folder.
  EXPECT_FALSE(NativeExists(native + "/missing"));
}

TEST(clogfile, FailedReopenAtNewDayLeavesLogClosed) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  TestClock clock;
  clogfile log;
  log.SetClock(&TestClock::Read, &clock);
  log.SetLogMode(clogfile::MODE_DAILY);
  clock.Set(2018, 1, 10, 12, 0, 0);
  ASSERT_EQ(log.OpenLog(folder.c_str()), 1);
#ifdef _WIN32
  // An open file cannot be removed on Windows: a folder in the way of the
  // next file keeps the change of day from opening it.
  MakeNativeFolders(native + "/20180111.LOG");
  clock.Set(2018, 1, 11, 0, 0, 1);
  log.WriteLog("lost");
  EXPECT_FALSE(log.IsOpen());
  ASSERT_EQ(rmdir((native + "/20180111.LOG").c_str()), 0);
#else
  // The folder goes away; the change of day cannot open the next file.
  ASSERT_EQ(remove((native + "/20180110.LOG").c_str()), 0);
  // The day's file is removed first, because rmdir removes only an empty folder.
  ASSERT_EQ(rmdir(native.c_str()), 0);
  clock.Set(2018, 1, 11, 0, 0, 1);
  log.WriteLog("lost");
  EXPECT_FALSE(log.IsOpen());
  // The folder is made again, so a retry on the next write could succeed; the check below shows
  // that none is made.
  MakeNativeFolders(native);
#endif
  // Once a reopen has failed, the log stays closed and this write does not try again.
  log.WriteLog("still lost");
  EXPECT_FALSE(NativeExists(native + "/20180111.LOG"));
}

TEST(clogfile, LongLinesAreCutTo1023Characters) {
  std::string native;
  const std::string folder = NewDriveFolder(&native);
  clogfile log;
  // The bare format keeps time stamps out, so the file holds exactly the opening line and the cut
  // text.
  log.SetLineFormat(clogfile::FORMAT_BARE);
  ASSERT_EQ(log.OpenLog((folder + "\\long.log").c_str()), 1);
  std::string text(5000, 'q');
  log.WriteLog("%s", text.c_str());
  std::string content = ReadNativeTextFile(native + "/long.log");
  // 5000 characters come out as 1023 followed by the newline.
  EXPECT_EQ(content, "Log opened.\n" + std::string(1023, 'q') + "\n");
}

// The system folder lookup that the system paths install.
std::string g_systemFolder;
// Copies the configured folder with its terminating null, and fails if the buffer cannot hold it:
// a folder of 10 characters needs a size of at least 11.
bool LookupForTest(char* buffer, size_t size) {
  if (g_systemFolder.size() + 1 > size) return false;
  memcpy(buffer, g_systemFolder.c_str(), g_systemFolder.size() + 1);
  return true;
}

TEST(clogfile, NamedLogsUnderTheSystemLogsFolder) {
  std::string native;
  // The system folder mixes separators, a backslash before sys and a slash after it. The expected
  // paths below join logs/ straight onto it.
  const std::string system = NewDriveFolder(&native) + "\\sys/";
  MakeNativeFolders(native + "/sys");
  g_systemFolder = system;
  clogfile::SetSystemFolderLookup(&LookupForTest);

  {
    // Daily log "dev": the folder logs/dev.log is made on the second attempt.
    testing::internal::CaptureStdout();
    // The name without a dot gains .log. In daily mode the result is taken as a folder, and both
    // path lines printed on standard output name it.
    clogfile log("dev", clogfile::MODE_DAILY);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.IsOpen());
    EXPECT_NE(out.find("LOG FILE PATH1 '" + system + "logs/dev.log'"), std::string::npos);
    EXPECT_NE(out.find("LOG FILE PATH2 '" + system + "logs/dev.log'"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((native + "/sys/logs/dev.log").c_str(), &st), 0);
    // The daily log made logs/dev.log as a folder, not as a file.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  {
    // Single file with a dot in its name: used unchanged, made as a file.
    testing::internal::CaptureStdout();
    clogfile log("trace.txt", clogfile::MODE_SINGLE, clogfile::FORMAT_BARE);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.IsOpen());
    log.WriteLog("hello");
    log.CloseLog();
    EXPECT_EQ(ReadNativeTextFile(native + "/sys/logs/trace.txt"),
              "Log opened.\nhello\nLog closed.\n");
  }
  {
    // In a sub-folder; nothing on standard output.
    testing::internal::CaptureStdout();
    // Folder relay and name app give logs/relay/app.log; format 2 is passed as a plain number.
    clogfile log("relay", "app", clogfile::MODE_SINGLE, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.IsOpen());
    log.CloseLog();
    EXPECT_TRUE(NativeExists(native + "/sys/logs/relay/app.log"));
  }
  {
    clogfile log;
    // Device 7 gives DEV_007.log, with the number in three digits; a return of 1 means opened.
    EXPECT_EQ(log.OpenDeviceLog(7), 1);
    log.WriteLog("x");
    log.CloseLog();
    EXPECT_NE(ReadNativeTextFile(native + "/sys/logs/DEV_007.log").find("Log opened."),
              std::string::npos);
  }

  // With no lookup installed, a named log cannot find its folder: it stays closed and reports why
  // on standard error.
  clogfile::SetSystemFolderLookup(nullptr);
  testing::internal::CaptureStdout();
  bool open = true;
  std::string err = CaptureStderr([&] {
    clogfile orphan("other", clogfile::MODE_SINGLE);
    open = orphan.IsOpen();
  });
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(open);
  EXPECT_NE(err.find("no system folder lookup"), std::string::npos);
}

// A system folder given as a POSIX path is used as it is, as the
// installation's databases use theirs, and not moved to a drive.
TEST(clogfile, PosixSystemFolderIsUsedAsGiven) {
  // The folder ends in a slash so that logs/ joins onto it directly.
  const std::string system = TestRoot() + "/posix/sys/";
  MakeNativeFolders(system);
  g_systemFolder = system;
  clogfile::SetSystemFolderLookup(&LookupForTest);
  testing::internal::CaptureStdout();
  {
    clogfile log("dev", clogfile::MODE_SINGLE);
    EXPECT_TRUE(log.IsOpen());
  }
  testing::internal::GetCapturedStdout();
  clogfile::SetSystemFolderLookup(nullptr);
  // The file is read at the system folder plus logs/dev.log, the POSIX path as given, with no
  // drive prefix added.
  EXPECT_NE(ReadNativeTextFile(system + "logs/dev.log").find("Log opened."), std::string::npos);
}

}  // namespace
