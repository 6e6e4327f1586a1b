#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "support/fileutil.h"
#include "tests/common/cwdguard.h"
#include "tests/common/testenv.h"

namespace {

std::string Cwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

std::string Real(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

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
  const std::string driveC = port::Prefix() + "/drive_c";
  ASSERT_TRUE(MakeDirectoryPath("c:\\mdp1\\app\\app_007"));
  EXPECT_TRUE(IsDir(driveC + "/mdp1/app/app_007"));
  EXPECT_EQ(Cwd(), Real(driveC + "/mdp1/app/app_007"));

  // Again from elsewhere: true, and it ends in the same folder.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(MakeDirectoryPath("c:/mdp1/app/app_007"));
  EXPECT_EQ(Cwd(), Real(driveC + "/mdp1/app/app_007"));

  // A POSIX absolute path starts at the root of the file system.
  const std::string posix = MakeTestFolder("posix") + "/one/two";
  EXPECT_TRUE(MakeDirectoryPath(posix.c_str()));
  EXPECT_TRUE(IsDir(posix));
  EXPECT_EQ(Cwd(), Real(posix));
}

TEST(MakeDirectoryPath, PathTable) {
  CwdGuard guard;
  const std::string driveC = port::Prefix() + "/drive_c";
  struct Case {
    const char* path;
    bool result;
    const char* madeFolder;  // native, below drive_c ("" for none)
    const char* notMade;
  };
  const Case cases[] = {
      // A final file name is neither created nor entered.
      {"c:\\mdp2\\logs\\x.txt", true, "/mdp2/logs", "/mdp2/logs/x.txt"},
      // A final separator, doubled separators and mixed separators.
      {"c:\\mdp3\\\\a/b\\", true, "/mdp3/a/b", ""},
      // ".." is skipped, not entered.
      {"c:\\mdp4\\..\\inner", true, "/mdp4/inner", "/inner"},
      // Root of the current drive.
      {"\\mdp5\\r", true, "/mdp5/r", ""},
      // A drive that does not exist: false, nothing made anywhere.
      {"q:\\mdp6\\x", false, "", "/mdp6"},
      {"", false, "", ""},
      {"a", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(chdir(driveC.c_str()), 0);
    EXPECT_EQ(MakeDirectoryPath(c.path), c.result);
    if (c.madeFolder[0] != '\0') {
      EXPECT_TRUE(IsDir(driveC + c.madeFolder));
      EXPECT_EQ(Cwd(), Real(driveC + c.madeFolder));
    }
    if (c.notMade[0] != '\0') {
      EXPECT_FALSE(NativeExists(driveC + c.notMade));
    }
  }
  EXPECT_FALSE(NativeExists(port::Prefix() + "/drive_q"));
}

TEST(MakeDirectoryPath, OverlongPathsAndNamesAreRefused) {
  CwdGuard guard;
  const std::string driveC = port::Prefix() + "/drive_c";
  ASSERT_EQ(chdir(driveC.c_str()), 0);
  std::string longName = "c:\\mdp7\\" + std::string(128, 'n');
  EXPECT_FALSE(MakeDirectoryPath(longName.c_str()));
  EXPECT_FALSE(NativeExists(driveC + "/mdp7/" + std::string(127, 'n')));

  std::string longPath = "c:\\mdp8";
  while (longPath.size() < 400) longPath += "\\abcdefghij";
  EXPECT_FALSE(MakeDirectoryPath(longPath.c_str()));
  EXPECT_FALSE(NativeExists(driveC + "/mdp8"));
}

TEST(MakeDirectoryPath, FailedEntryIsReported) {
  CwdGuard guard;
  const std::string driveC = port::Prefix() + "/drive_c";
  mkdir((driveC + "/mdp9").c_str(), 0700);
  WriteNative(driveC + "/mdp9/blocker", "a file where a folder should be");
  EXPECT_FALSE(MakeDirectoryPath("c:\\mdp9\\blocker\\below"));
}

TEST(FileExists, FilesFoldersAndMissing) {
  const std::string driveC = port::Prefix() + "/drive_c";
  WriteNative(driveC + "/fe_config.ini", "[x]\n");
  EXPECT_TRUE(FileExists("c:\\fe_config.ini"));
  EXPECT_TRUE(FileExists("C:\\FE_CONFIG.INI"));  // names ignore case
  EXPECT_FALSE(FileExists("c:\\fe_missing.ini"));
  EXPECT_FALSE(FileExists("c:\\windows"));  // a folder is not a file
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
  const std::string native = port::Prefix() + "/drive_c/rot";
  mkdir(native.c_str(), 0700);
  for (int n = 1; n <= 3; ++n) {
    char name[64];
    snprintf(name, sizeof(name), "/cap%04d.dat", n);
    WriteNative(native + name, std::to_string(n));
  }
  char base[512] = "c:\\rot\\cap";
  EXPECT_EQ(RotateNumberedName(base, "dat", 1, 3, sizeof(base)), 1);
  EXPECT_STREQ(base, "c:\\rot\\cap0003.dat");
  EXPECT_EQ(ReadNativeFile(native + "/cap0001.dat"), "2");
  EXPECT_EQ(ReadNativeFile(native + "/cap0002.dat"), "3");
  EXPECT_FALSE(NativeExists(native + "/cap0003.dat"));

  // A gap is used first.
  char base2[512] = "c:\\rot\\cap";
  EXPECT_EQ(RotateNumberedName(base2, "dat", 1, 5, sizeof(base2)), 1);
  EXPECT_STREQ(base2, "c:\\rot\\cap0003.dat");

  char bad[512] = "c:\\rot\\cap";
  EXPECT_EQ(RotateNumberedName(bad, "dat", 0, 3, sizeof(bad)), 0);
  EXPECT_EQ(RotateNumberedName(bad, "dat", 3, 2, sizeof(bad)), 0);
  EXPECT_EQ(RotateNumberedName(bad, "dat", 1, -1, sizeof(bad)), 0);
  EXPECT_STREQ(bad, "c:\\rot\\cap");

  char next[512] = "c:\\rot\\cap";
  EXPECT_EQ(NextFreeNumberedName(next, "dat", sizeof(next)), 1);
  EXPECT_STREQ(next, "c:\\rot\\cap0000.dat");

  // A destination too small for the name: refused, left as it was.
  char small[12] = "c:\\rot\\cap";
  EXPECT_EQ(NextFreeNumberedName(small, "dat", sizeof(small)), 0);
  EXPECT_STREQ(small, "c:\\rot\\cap");
}

TEST(CopyFileContents, ResultCodes) {
  const std::string native = port::Prefix() + "/drive_c/copy";
  mkdir(native.c_str(), 0700);
  std::string content;
  for (int i = 0; i < 1500; ++i) content += static_cast<char>(i * 7);
  WriteNative(native + "/src.bin", content);
  EXPECT_EQ(CopyFileContents("c:\\copy\\src.bin", "c:\\copy\\dst.bin"), 0);
  EXPECT_EQ(ReadNativeFile(native + "/dst.bin"), content);
  EXPECT_EQ(CopyFileContents("c:\\copy\\none.bin", "c:\\copy\\x.bin"), 1);
  EXPECT_EQ(CopyFileContents("c:\\copy\\src.bin", "c:\\copy\\nofolder\\x.bin"), 2);
}

TEST(IsFolderPath, Table) {
  EXPECT_TRUE(IsFolderPath("c:\\logs\\app"));
  EXPECT_TRUE(IsFolderPath("a/b"));
  EXPECT_FALSE(IsFolderPath("c:\\logs\\x.txt"));
  EXPECT_FALSE(IsFolderPath("app"));
  EXPECT_FALSE(IsFolderPath(nullptr));
}

TEST(RemoveFolderTree, RemovesEverythingBelowButNotThroughLinks) {
  const std::string native = port::Prefix() + "/drive_c/tree";
  const std::string outside = port::Prefix() + "/drive_c/outside";
  mkdir(native.c_str(), 0700);
  mkdir((native + "/sub.dir").c_str(), 0700);
  mkdir((native + "/sub.dir/deeper").c_str(), 0700);
  mkdir(outside.c_str(), 0700);
  WriteNative(outside + "/keep.txt", "keep");
  WriteNative(native + "/README", "no extension");
  WriteNative(native + "/a.txt", "a");
  WriteNative(native + "/sub.dir/deeper/b", "b");
  ASSERT_EQ(symlink(outside.c_str(), (native + "/link").c_str()), 0);

  EXPECT_TRUE(RemoveFolderTree("c:\\tree"));
  EXPECT_FALSE(NativeExists(native));
  EXPECT_EQ(ReadNativeFile(outside + "/keep.txt"), "keep");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(RemoveFolderTree("c:\\tree"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open c:\\tree\\"),
            std::string::npos);
}

TEST(ReadLineValue, LinesAndLastValue) {
  const std::string native = port::Prefix() + "/drive_c/values.txt";
  WriteNative(native, "port=4001\nab\nname=mixer 2\r\nnoequals\nlast=17");
  FILE* f = port_fopen("c:\\values.txt", "r");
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

}  // namespace
