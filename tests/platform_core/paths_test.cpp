// Mapping of Windows paths onto the prefix, case-insensitive lookup of
// existing components, creation of the prefix and the file operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "coretestenv.h"
#include "platform/paths.h"

namespace {

class Paths : public coretest {
 protected:
  // True only when stat succeeds and the path is a directory; a missing path or a plain file gives
  // false.
  bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

TEST_F(Paths, MapsDrivesRootRelativeAndMixedSeparators) {
  // Relative rows map against the current directory, so it is fixed at root() to keep their
  // results stable.
  ASSERT_EQ(0, chdir(root().c_str()));
  const std::string c = prefix() + "/drive_c";
  struct {
    const char* in;
    std::string out;
  } table[] = {
      {"c:\\bncs_config.ini", c + "/bncs_config.ini"},
      {"C:\\BNCS_CONFIG.INI", c + "/BNCS_CONFIG.INI"},  // nothing to match: case as given
      {"d:\\cc/site1/", prefix() + "/drive_d/cc/site1/"},
      {"Z:/x\\y", prefix() + "/drive_z/x/y"},
      {"c:", c},
      {"c:\\", c + "/"},
      {"c:/", c + "/"},
      {"c:dev_001.dat", c + "/dev_001.dat"},
      {"\\x\\y.dat", c + "/x/y.dat"},
      {"\\", c + "/"},
      {"c:\\a/b\\c/", c + "/a/b/c/"},
      {"logs\\x.log", "logs/x.log"},
      {"x.dat", "x.dat"},
      {"..\\up/file", "../up/file"},
      {"/zv-no-such-dir/x", "/zv-no-such-dir/x"},
      {"1:\\x", "1:/x"},  // not a drive letter
      {"", ""},
  };
  // A drive letter becomes prefix/drive_ plus that letter in lower case. Every backslash becomes a
  // slash, and a leading backslash means drive c. Components that do not exist keep the case
  // given, and relative paths stay relative.
  for (const auto& row : table) EXPECT_EQ(row.out, port::MapPath(row.in)) << row.in;
  // A null path maps to the empty string, like "".
  EXPECT_EQ("", port::MapPath(nullptr));
}

TEST_F(Paths, FindsExistingComponentsWithoutRegardToCase) {
  const std::string c = prefix() + "/drive_c";
  MakeNativeFolders(c + "/Program Files/Tavrine");
  WriteNativeFile(c + "/Program Files/Tavrine/install.sql", "x");
  // Every component exists on disk with other case, so each one takes the stored spelling.
  EXPECT_EQ(c + "/Program Files/Tavrine/install.sql",
            port::MapPath("c:/program files/TAVRINE/INSTALL.SQL"));
  // Below the first missing component the rest keeps the case given.
  EXPECT_EQ(c + "/Program Files/New Folder/X.ini",
            port::MapPath("c:\\PROGRAM FILES\\New Folder\\X.ini"));
  // The lower-case windows folder is created with the prefix, so WINDOWS finds it. CSI.INI does
  // not exist and keeps its case.
  EXPECT_EQ(c + "/windows/CSI.INI", port::MapPath("C:\\WINDOWS\\CSI.INI"));

  // An exact match wins; otherwise the first match in byte order.
  MakeNativeFolders(c + "/abc");
  MakeNativeFolders(c + "/ABC");
  EXPECT_EQ(c + "/abc", port::MapPath("c:\\abc"));
  EXPECT_EQ(c + "/ABC", port::MapPath("c:\\ABC"));
  // Neither stored name equals aBc exactly. Both match without regard to case, and ABC wins
  // because 0x41 sorts before 0x61.
  EXPECT_EQ(c + "/ABC", port::MapPath("c:\\aBc"));

  // Accented letters of the ANSI code page match their other case.
  WriteNativeFile(c + "/\xE9t\xE9.ini", "x");
  // 0xC9 and 0xE9 differ only in case in the ANSI code page, so the stored lower-case name is
  // found.
  EXPECT_EQ(c + "/\xE9t\xE9.ini", port::MapPath("c:\\\xC9T\xC9.INI"));

  // Relative paths are looked up in the current directory.
  ASSERT_EQ(0, chdir(root().c_str()));
  MakeNativeFolders(root() + "/Logs");
  EXPECT_EQ("Logs/a.log", port::MapPath("logs\\a.log"));
  // The leading "." and the trailing separator are kept, and LOGS takes the stored case of Logs.
  EXPECT_EQ("./Logs/", port::MapPath(".\\LOGS\\"));
}

TEST_F(Paths, PrefixIsCreatedWithDriveCAndWindows) {
  // The fixture's prefix folder does not exist yet; the first call to port::Prefix creates it
  // together with drive_c/windows.
  EXPECT_FALSE(IsDir(prefix()));
  EXPECT_EQ(prefix(), port::Prefix());
  EXPECT_TRUE(IsDir(prefix() + "/drive_c/windows"));
}

TEST_F(Paths, PrefixFollowsTheEnvironmentInOrder) {
  setenv("XDG_DATA_HOME", (root() + "/xdg").c_str(), 1);
  port::ResetPrefixForTests();
  // ResetPrefixForTests drops the prefix fixed at first use, so each change to the environment
  // takes effect on the next Prefix call.
  EXPECT_EQ(prefix(), port::Prefix()) << "ZELVANOR_PREFIX comes first";

  unsetenv("ZELVANOR_PREFIX");
  port::ResetPrefixForTests();
  // Without ZELVANOR_PREFIX the prefix is XDG_DATA_HOME plus /zelvanor, created with its
  // drive_c/windows.
  EXPECT_EQ(root() + "/xdg/zelvanor", port::Prefix());
  EXPECT_TRUE(IsDir(root() + "/xdg/zelvanor/drive_c/windows"));

  setenv("ZELVANOR_PREFIX", "", 1);  // empty counts as not set
  unsetenv("XDG_DATA_HOME");
  port::ResetPrefixForTests();
  // With neither variable usable, the prefix falls back to .local/share/zelvanor under
  // root()/home.
  EXPECT_EQ(root() + "/home/.local/share/zelvanor", port::Prefix());
  EXPECT_EQ(root() + "/home/.local/share/zelvanor/drive_c/x",
            port::MapPath("c:\\x"));

  // A relative prefix is fixed at first use, so a later chdir keeps the drives.
  ASSERT_EQ(0, chdir(root().c_str()));
  setenv("ZELVANOR_PREFIX", "rel/pfx", 1);
  port::ResetPrefixForTests();
  // The relative rel/pfx is resolved against the current directory, here root(), when Prefix is
  // first called.
  EXPECT_EQ(root() + "/rel/pfx", port::Prefix());
  ASSERT_EQ(0, chdir("/"));
  // The current directory has changed, yet mapping still uses the absolute prefix fixed above.
  EXPECT_EQ(root() + "/rel/pfx/drive_c/a", port::MapPath("c:\\a"));
}

TEST_F(Paths, FileOperationsWorkOnMappedPaths) {
  const std::string c = prefix() + "/drive_c";
  ASSERT_EQ(0, port_mkdir("c:\\Data"));
  // DATA finds the existing Data folder without regard to case, so the second mkdir fails with
  // EEXIST.
  EXPECT_EQ(-1, port_mkdir("c:\\DATA"));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_TRUE(IsDir(c + "/Data"));

  FILE* f = port_fopen("c:\\data\\One.txt", "wb");
  ASSERT_NE(nullptr, f);
  fputs("hello", f);
  fclose(f);
  // The lower-case data finds Data, while the new file keeps the case given, One.txt.
  EXPECT_EQ("hello", ReadNativeFile(c + "/Data/One.txt"));

  struct stat st;
  EXPECT_EQ(0, port_stat("C:/DATA/ONE.TXT", &st));
  EXPECT_EQ(5, st.st_size);
  EXPECT_EQ(0, port_access("c:\\data\\one.txt", R_OK));
  EXPECT_EQ(-1, port_stat("c:\\missing\\x", &st));
  EXPECT_EQ(ENOENT, errno);

  int fd = port_open("c:\\DATA\\Raw.bin", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);

  EXPECT_EQ(0, port_rename("c:\\data\\one.txt", "c:\\DATA\\Two.txt"));
  std::vector<std::string> names;
  ASSERT_TRUE(port_listdir("c:\\data\\", &names));
  // Names come back with their stored case, not the case of the path asked for.
  EXPECT_EQ((std::vector<std::string>{"Raw.bin", "Two.txt"}), names);
  EXPECT_FALSE(port_listdir("c:\\nope", &names));

  ASSERT_EQ(0, port_chdir("c:\\DATA"));
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  EXPECT_EQ(c + "/Data", cwd);
  // The relative name is mapped against the new current directory, which is the native Data
  // folder.
  EXPECT_EQ(0, port_remove("two.TXT"));  // relative to the new current folder
  EXPECT_EQ(0, port_remove("c:\\data\\raw.bin"));
  ASSERT_EQ(0, port_chdir("c:\\"));
  EXPECT_EQ(0, port_rmdir("c:\\DaTa"));
  EXPECT_FALSE(IsDir(c + "/Data"));
}

TEST_F(Paths, WindowsDirectory) {
  char buf[32];
  // "c:\windows" is 10 characters. When it fits with its NUL, the call returns 10; when it does
  // not fit (a buffer of 10, or null with 0), it returns 11, the size needed including the NUL.
  EXPECT_EQ(10u, GetWindowsDirectoryA(buf, sizeof buf));
  EXPECT_STREQ("c:\\windows", buf);
  EXPECT_EQ(10u, GetWindowsDirectoryA(buf, 11));
  EXPECT_EQ(11u, GetWindowsDirectoryA(buf, 10));  // too small: size needed
  EXPECT_EQ(11u, GetWindowsDirectoryA(nullptr, 0));
  EXPECT_TRUE(IsDir(port::MapPath("c:\\windows")));
}

}  // namespace
