#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/fileutil.h"
#include "tests/common/cwdguard.h"
#include "tests/common/testenv.h"

// Paths on drive c: are formed from TestDriveC() ("c:" on Linux, a folder of
// the test process on Windows); TestDriveCNative() is where they land.
namespace {

std::string Cwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

std::string Real(const std::string& path) {
  char buffer[PATH_MAX];
#ifdef _WIN32
  return _fullpath(buffer, path.c_str(), sizeof(buffer)) != nullptr ? buffer : path;
#else
  return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
#endif
}

// "c:" followed by rest, as the code under test is given it.
std::string OnC(const char* rest) { return TestDriveC() + rest; }

bool IsDir(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void WriteNative(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

TEST(MakeDirectoryPath, CreatesEveryLevelOnADriveAndEntersIt) {
  CwdGuard guard;
  const std::string driveC = TestDriveCNative();
  ASSERT_TRUE(MakeDirectoryPath(OnC("\\mdp1\\app\\app_007").c_str()));
  EXPECT_TRUE(IsDir(driveC + "/mdp1/app/app_007"));
  EXPECT_EQ(Cwd(), Real(driveC + "/mdp1/app/app_007"));

  // Again from elsewhere: true, and it ends in the same folder.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(MakeDirectoryPath(OnC("/mdp1/app/app_007").c_str()));
  EXPECT_EQ(Cwd(), Real(driveC + "/mdp1/app/app_007"));

  // A POSIX absolute path starts at the root of the file system.
  const std::string posix = MakeTestFolder("posix") + "/one/two";
  EXPECT_TRUE(MakeDirectoryPath(posix.c_str()));
  EXPECT_TRUE(IsDir(posix));
  EXPECT_EQ(Cwd(), Real(posix));
}

TEST(MakeDirectoryPath, PathTable) {
  CwdGuard guard;
  const std::string driveC = TestDriveCNative();
  struct Case {
    bool onC;  // the path follows "c:"
    const char* path;
    bool result;
    const char* madeFolder;  // native, below drive_c ("" for none)
    const char* notMade;
  };
  const Case cases[] = {
      // A final file name is neither created nor entered.
      {true, "\\mdp2\\logs\\x.txt", true, "/mdp2/logs", "/mdp2/logs/x.txt"},
      // A final separator, doubled separators and mixed separators.
      {true, "\\mdp3\\\\a/b\\", true, "/mdp3/a/b", ""},
      // ".." is skipped, not entered.
      {true, "\\mdp4\\..\\inner", true, "/mdp4/inner", "/inner"},
#ifndef _WIN32
      // Root of the current drive (on Windows the real drive's root).
      {false, "\\mdp5\\r", true, "/mdp5/r", ""},
#endif
      // A drive that does not exist: false, nothing made anywhere.
      {false, "q:\\mdp6\\x", false, "", "/mdp6"},
      {false, "", false, "", ""},
      {false, "a", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::string path = c.onC ? OnC(c.path) : c.path;
    SCOPED_TRACE(path);
    ASSERT_EQ(chdir(driveC.c_str()), 0);
    EXPECT_EQ(MakeDirectoryPath(path.c_str()), c.result);
    if (c.madeFolder[0] != '\0') {
      EXPECT_TRUE(IsDir(driveC + c.madeFolder));
      EXPECT_EQ(Cwd(), Real(driveC + c.madeFolder));
    }
    if (c.notMade[0] != '\0') {
      EXPECT_FALSE(NativeExists(driveC + c.notMade));
    }
  }
#ifndef _WIN32
  EXPECT_FALSE(NativeExists(port::Prefix() + "/drive_q"));
#endif
}

TEST(MakeDirectoryPath, OverlongPathsAndNamesAreRefused) {
  CwdGuard guard;
  const std::string driveC = TestDriveCNative();
  ASSERT_EQ(chdir(driveC.c_str()), 0);
  std::string longName = OnC("\\mdp7\\") + std::string(128, 'n');
  EXPECT_FALSE(MakeDirectoryPath(longName.c_str()));
  EXPECT_FALSE(NativeExists(driveC + "/mdp7/" + std::string(127, 'n')));

  std::string longPath = OnC("\\mdp8");
  while (longPath.size() < 400) longPath += "\\abcdefghij";
  EXPECT_FALSE(MakeDirectoryPath(longPath.c_str()));
  EXPECT_FALSE(NativeExists(driveC + "/mdp8"));
}

TEST(MakeDirectoryPath, FailedEntryIsReported) {
  CwdGuard guard;
  const std::string driveC = TestDriveCNative();
  MakeNativeFolders(driveC + "/mdp9");
  WriteNative(driveC + "/mdp9/blocker", "a file where a folder should be");
  EXPECT_FALSE(MakeDirectoryPath(OnC("\\mdp9\\blocker\\below").c_str()));
}

TEST(FileExists, FilesFoldersAndMissing) {
  const std::string driveC = TestDriveCNative();
  WriteNative(driveC + "/fe_config.ini", "[x]\n");
  EXPECT_TRUE(FileExists(OnC("\\fe_config.ini").c_str()));
  EXPECT_TRUE(FileExists(OnC("\\FE_CONFIG.INI").c_str()));  // names ignore case
  EXPECT_FALSE(FileExists(OnC("\\fe_missing.ini").c_str()));
  EXPECT_FALSE(FileExists(OnC("\\windows").c_str()));  // a folder is not a file
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
}

TEST(ToBackslashes, Table) {
  EXPECT_STREQ(ToBackslashes("c:/a/b"), "c:\\a\\b");
  EXPECT_STREQ(ToBackslashes(""), "");
  EXPECT_STREQ(ToBackslashes("c:\\Program Files/tavrine/install.sql"),
               "c:\\Program Files\\tavrine\\install.sql");
  std::string longPath(700, '/');
  EXPECT_EQ(std::string(ToBackslashes(longPath.c_str())), std::string(511, '\\'));
}

TEST(NumberedNames, RotateAndNextFree) {
  const std::string native = TestDriveCNative() + "/rot";
  MakeNativeFolders(native);
  for (int n = 1; n <= 3; ++n) {
    char name[64];
    snprintf(name, sizeof(name), "/cap%04d.dat", n);
    WriteNative(native + name, std::to_string(n));
  }
  const std::string cap = OnC("\\rot\\cap");
  char base[512];
  snprintf(base, sizeof(base), "%s", cap.c_str());
  EXPECT_EQ(RotateNumberedName(base, "dat", 1, 3, sizeof(base)), 1);
  EXPECT_EQ(std::string(base), cap + "0003.dat");
  EXPECT_EQ(ReadNativeFile(native + "/cap0001.dat"), "2");
  EXPECT_EQ(ReadNativeFile(native + "/cap0002.dat"), "3");
  EXPECT_FALSE(NativeExists(native + "/cap0003.dat"));

  // A gap is used first.
  char base2[512];
  snprintf(base2, sizeof(base2), "%s", cap.c_str());
  EXPECT_EQ(RotateNumberedName(base2, "dat", 1, 5, sizeof(base2)), 1);
  EXPECT_EQ(std::string(base2), cap + "0003.dat");

  char bad[512];
  snprintf(bad, sizeof(bad), "%s", cap.c_str());
  EXPECT_EQ(RotateNumberedName(bad, "dat", 0, 3, sizeof(bad)), 0);
  EXPECT_EQ(RotateNumberedName(bad, "dat", 3, 2, sizeof(bad)), 0);
  EXPECT_EQ(RotateNumberedName(bad, "dat", 1, -1, sizeof(bad)), 0);
  EXPECT_EQ(std::string(bad), cap);

  char next[512];
  snprintf(next, sizeof(next), "%s", cap.c_str());
  EXPECT_EQ(NextFreeNumberedName(next, "dat", sizeof(next)), 1);
  EXPECT_EQ(std::string(next), cap + "0000.dat");

  // A destination too small for the name: refused, left as it was.
  std::vector<char> small(cap.begin(), cap.end());
  small.resize(cap.size() + 2, '\0');
  EXPECT_EQ(NextFreeNumberedName(small.data(), "dat", small.size()), 0);
  EXPECT_EQ(std::string(small.data()), cap);
}

TEST(CopyFileContents, ResultCodes) {
  const std::string native = TestDriveCNative() + "/copy";
  MakeNativeFolders(native);
  std::string content;
  for (int i = 0; i < 1500; ++i) content += static_cast<char>(i * 7);
  WriteNative(native + "/src.bin", content);
  const std::string copy = OnC("\\copy\\");
  EXPECT_EQ(CopyFileContents((copy + "src.bin").c_str(), (copy + "dst.bin").c_str()), 0);
  EXPECT_EQ(ReadNativeFile(native + "/dst.bin"), content);
  EXPECT_EQ(CopyFileContents((copy + "none.bin").c_str(), (copy + "x.bin").c_str()), 1);
  EXPECT_EQ(CopyFileContents((copy + "src.bin").c_str(), (copy + "nofolder\\x.bin").c_str()), 2);
}

TEST(IsFolderPath, Table) {
  EXPECT_TRUE(IsFolderPath("c:\\logs\\app"));
  EXPECT_TRUE(IsFolderPath("a/b"));
  EXPECT_FALSE(IsFolderPath("c:\\logs\\x.txt"));
  EXPECT_FALSE(IsFolderPath("app"));
  EXPECT_FALSE(IsFolderPath(nullptr));
}

TEST(RemoveFolderTree, RemovesEverythingBelowButNotThroughLinks) {
  const std::string native = TestDriveCNative() + "/tree";
  const std::string outside = TestDriveCNative() + "/outside";
  MakeNativeFolders(native + "/sub.dir/deeper");
  MakeNativeFolders(outside);
  WriteNative(outside + "/keep.txt", "keep");
  WriteNative(native + "/README", "no extension");
  WriteNative(native + "/a.txt", "a");
  WriteNative(native + "/sub.dir/deeper/b", "b");
#ifndef _WIN32
  // (Links to folders need rights on Windows that a test cannot count on.)
  ASSERT_EQ(symlink(outside.c_str(), (native + "/link").c_str()), 0);
#endif

  const std::string tree = OnC("\\tree");
  EXPECT_TRUE(RemoveFolderTree(tree.c_str()));
  EXPECT_FALSE(NativeExists(native));
  EXPECT_EQ(ReadNativeFile(outside + "/keep.txt"), "keep");

  bool again = true;
  const std::string trace = CaptureStderr([&] { again = RemoveFolderTree(tree.c_str()); });
  EXPECT_FALSE(again);
  EXPECT_NE(trace.find("Could not open " + tree + "\\"), std::string::npos) << trace;
}

TEST(ReadLineValue, LinesAndLastValue) {
  const std::string native = TestDriveCNative() + "/values.txt";
  WriteNative(native, "port=4001\nab\nname=mixer 2\r\nnoequals\nlast=17");
  FILE* f = port_fopen(OnC("\\values.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[256];
  EXPECT_EQ(ReadLineValue(f, text, sizeof(text)), 4001);
  EXPECT_STREQ(text, "4001");
  EXPECT_EQ(ReadLineValue(f, text, sizeof(text)), 4001);  // too short: last value
  EXPECT_STREQ(text, "");
  EXPECT_EQ(ReadLineValue(f, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "mixer 2");
  EXPECT_EQ(ReadLineValue(f, nullptr, 0), 0);  // no "=": last value kept
  EXPECT_EQ(ReadLineValue(f, text, 3), 17);    // no line end: the digit stays
  EXPECT_STREQ(text, "17");
  EXPECT_EQ(ReadLineValue(f, text, sizeof(text)), 17);  // end of file
  fclose(f);
}

// Numbers beyond int are held at its ends, as every integer reader of the
// project holds them: wrapped, 4294967297 would read as a valid 1.
TEST(ReadLineValue, NumbersAtTheEndsOfTheirRange) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"2147483647", INT_MAX},  {"2147483648", INT_MAX},   {"4294967297", INT_MAX},
      {"99999999999999999999999", INT_MAX},                {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN}, {"-4294967297", INT_MIN},  {" +12abc", 12},
      {"x1", 0},
  };
  std::string lines;
  for (const auto& c : cases) lines += std::string("value=") + c.text + "\n";
  const std::string native = TestDriveCNative() + "/numbers.txt";
  WriteNative(native, lines);
  FILE* f = port_fopen(OnC("\\numbers.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  for (const auto& c : cases) EXPECT_EQ(ReadLineValue(f, nullptr, 0), c.value) << c.text;
  fclose(f);
}

}  // namespace
