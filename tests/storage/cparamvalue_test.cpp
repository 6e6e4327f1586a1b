// The sectioned configuration file: lookups, the rewrite's line rules, and
// that a rewrite interrupted at any moment leaves the file whole.
#include "storage/cparamvalue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "tests/storage/storage_env.h"

namespace {

class ParamValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestRoot() + "/cfg/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeNativeFolders(dir_);
    file_ = dir_ + "/cvconfig.cfg";
  }
  std::string Get(const char* section, const char* key, const char* def, int* rc = nullptr) {
    char dest[64] = "untouched";
    int r = pv_.GetValue(file_.c_str(), section, key, dest, def);
    if (rc) *rc = r;
    return dest;
  }

  std::string dir_, file_;
  cparamvalue pv_;
};

TEST_F(ParamValueTest, MissingFileIsCreatedAndTheDefaultAdded) {
  int rc = 0;
  EXPECT_EQ("5", Get("System", "Port", "5", &rc));
  EXPECT_EQ(1, rc);
  EXPECT_EQ("; " + file_ + "\r\n\r\n[System]\r\nPort=5\r\n", ReadNativeFile(file_));
  EXPECT_EQ("5", Get("System", "Port", "7"));
  EXPECT_FALSE(NativeExists(dir_ + "/tempfile.tmp"));
}

// Each case: file content, section, key, value written, content afterwards.
TEST_F(ParamValueTest, RewriteCases) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"replace in place", "; c\r\n[System]\r\nA=1\r\nPort=5\r\nB=2\r\n", "System", "Port", "6",
       "; c\r\n[System]\r\nA=1\r\nPort=6\r\nB=2\r\n"},
      {"before next section", "[System]\nA=1\n[Other]\nPort=1\n", "System", "Port", "6",
       "[System]\r\nA=1\r\nPort=6\r\n[Other]\r\nPort=1\r\n"},
      {"end of last section", "[Other]\nX=1\n[System]\nA=1\n", "System", "Port", "6",
       "[Other]\r\nX=1\r\n[System]\r\nA=1\r\nPort=6\r\n"},
      {"new section", "[Other]\r\nX=1\r\n", "System", "Port", "6",
       "[Other]\r\nX=1\r\n\r\n[System]\r\nPort=6\r\n"},
      {"only the first match", "[System]\nPort=1\nPort=2\n[System]\nPort=3\n", "System", "Port",
       "9", "[System]\r\nPort=9\r\nPort=2\r\n[System]\r\nPort=3\r\n"},
      {"blank before = is another key", "[System]\nPort =5\n", "System", "Port", "6",
       "[System]\r\nPort =5\r\nPort=6\r\n"},
      {"comment is no entry", "[System]\n;Port=5\n", "System", "Port", "6",
       "[System]\r\n;Port=5\r\nPort=6\r\n"},
      {"comment holding the tag starts the section", "; see [System]\nPort=5\n", "System", "Port",
       "6", "; see [System]\r\nPort=6\r\n"},
      {"carriage returns inside lines dropped", "[System]\r\nA=x\ry\r\n", "System", "B", "1",
       "[System]\r\nA=xy\r\nB=1\r\n"},
      {"last line without line feed", "[System]\nPort=5", "System", "Port", "6",
       "[System]\r\nPort=6\r\n"},
      {"key in another section untouched", "[Other]\nPort=1\n", "System", "Port", "2",
       "[Other]\r\nPort=1\r\n\r\n[System]\r\nPort=2\r\n"},
  };
  for (const Case& c : cases) {
    WriteNativeFile(file_, c.before);
    EXPECT_EQ(1, pv_.SetValue(file_.c_str(), c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(c.after, ReadNativeFile(file_)) << c.name;
    EXPECT_FALSE(NativeExists(dir_ + "/tempfile.tmp")) << c.name;
  }
}

TEST_F(ParamValueTest, LookupRules) {
  WriteNativeFile(file_, "[System]\n;Port=1\nPort =2\nName=a=b\nLast=end");
  EXPECT_EQ("a=b", Get("System", "Name", "d"));
  // A last line without a line feed is read like any other.
  EXPECT_EQ("end", Get("System", "Last", "d"));
  // Neither the comment nor "Port " is the key Port: the default is added.
  EXPECT_EQ("d", Get("System", "Port", "d"));
  EXPECT_EQ("[System]\r\n;Port=1\r\nPort =2\r\nName=a=b\r\nLast=end\r\nPort=d\r\n",
            ReadNativeFile(file_));
}

// A section opened by a line that is also an entry of the key ("x=[A]"):
// a write leaves that line as it is and adds the entry to the section, so
// the section keeps its header and entries, and the value reads back.
TEST_F(ParamValueTest, TheLineThatOpensTheSectionIsNeverReplaced) {
  WriteNativeFile(file_, "; c\nx=[A]\nk=1\n");
  EXPECT_EQ(1, pv_.SetValue(file_.c_str(), "A", "x", "v"));
  EXPECT_EQ("; c\r\nx=[A]\r\nk=1\r\nx=v\r\n", ReadNativeFile(file_));
  EXPECT_EQ("v", Get("A", "x", "d"));
  EXPECT_EQ("1", Get("A", "k", "d"));
}

// A header met again ends the section and opens it once more, so entries
// after it belong to the section: a lookup finds them instead of adding the
// default in front of the second header, where it would hide them.
TEST_F(ParamValueTest, ASectionHeaderMetAgainReopensTheSection) {
  const std::string content = "[A]\nx=1\n[A]\nk=5\n[B] [A]k=9\nm=7\n[B]\nn=1\n";
  WriteNativeFile(file_, content);
  EXPECT_EQ("1", Get("A", "x", "d"));
  EXPECT_EQ("5", Get("A", "k", "d"));
  // A line that ends the section and holds its tag opens it again, and as
  // the line that opens it, it is no entry.
  EXPECT_EQ("7", Get("A", "m", "d"));
  EXPECT_EQ(content, ReadNativeFile(file_));
  // A write goes where the section first ends, so the value it wrote is
  // the one lookups find; the older entry further down stays as it was.
  EXPECT_EQ(1, pv_.SetValue(file_.c_str(), "A", "m", "8"));
  EXPECT_EQ("8", Get("A", "m", "d"));
  EXPECT_EQ("5", Get("A", "k", "d"));
  EXPECT_EQ("[A]\r\nx=1\r\nm=8\r\n[A]\r\nk=5\r\n[B] [A]k=9\r\nm=7\r\n[B]\r\nn=1\r\n",
            ReadNativeFile(file_));
}

TEST_F(ParamValueTest, OtherFileNamesAreRewrittenInPlace) {
  std::string other = dir_ + "/site.cfg";
  WriteNativeFile(other, "[S]\nK=1\n");
#ifndef _WIN32
  chmod(other.c_str(), 0640);
#endif
  EXPECT_EQ(1, pv_.SetValue(other.c_str(), "S", "K", "2"));
  EXPECT_EQ("[S]\r\nK=2\r\n", ReadNativeFile(other));
#ifndef _WIN32
  // (Windows keeps no mode bits to carry over.)
  struct stat st;
  ASSERT_EQ(0, stat(other.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777u);
#endif

  // A Windows path: the temporary file is made in the same (mapped) folder.
  MakeNativeFolders(DriveC("cfgwin"));
  const std::string winPath = TestDriveC() + "\\cfgwin\\site.cfg";
  const char* win = winPath.c_str();
  char dest[64] = "";
  EXPECT_EQ(1, pv_.GetValue(win, "S", "K", dest, "7"));
  EXPECT_EQ(1, pv_.SetValue(win, "S", "K", "8"));
  EXPECT_EQ("; " + std::string(win) + "\r\n\r\n[S]\r\nK=8\r\n",
            ReadNativeFile(DriveC("cfgwin/site.cfg")));
  EXPECT_FALSE(NativeExists(DriveC("cfgwin/tempfile.tmp")));
  EXPECT_FALSE(NativeExists(file_));
  EXPECT_FALSE(NativeExists(dir_ + "/tempfile.tmp"));
}

TEST_F(ParamValueTest, FailuresLeaveEverythingAsItWas) {
  // SetValue never creates a missing file.
  EXPECT_EQ(0, pv_.SetValue(file_.c_str(), "S", "K", "1"));
  EXPECT_FALSE(NativeExists(file_));
  // The temporary file cannot be made (a folder stands in its place).
  WriteNativeFile(file_, "[S]\nK=1\n");
  MakeNativeFolders(dir_ + "/tempfile.tmp");
  EXPECT_EQ(0, pv_.SetValue(file_.c_str(), "S", "K", "2"));
  EXPECT_EQ("[S]\nK=1\n", ReadNativeFile(file_));
  char dest[64] = "untouched";
  EXPECT_EQ(0, pv_.GetValue(file_.c_str(), "S", "New", dest, "d"));
  EXPECT_STREQ("untouched", dest);
  // A file that can be neither opened nor created.
  std::string nowhere = dir_ + "/missing/folder/x.cfg";
  EXPECT_EQ(0, pv_.GetValue(nowhere.c_str(), "S", "K", dest, "d"));
  EXPECT_STREQ("untouched", dest);
  EXPECT_EQ(0, pv_.CreateConfigFile(nowhere.c_str()));
  // Names beyond the limits (section 61, key 63 characters) are refused.
  rmdir((dir_ + "/tempfile.tmp").c_str());
  std::string longSection(62, 's'), longKey(64, 'k');
  EXPECT_EQ(0, pv_.SetValue(file_.c_str(), longSection.c_str(), "K", "2"));
  EXPECT_EQ(0, pv_.SetValue(file_.c_str(), "S", longKey.c_str(), "2"));
  EXPECT_EQ(0, pv_.GetValue(file_.c_str(), "S", longKey.c_str(), dest, "d"));
  EXPECT_EQ("[S]\nK=1\n", ReadNativeFile(file_));
  EXPECT_EQ(1, pv_.SetValue(file_.c_str(), std::string(61, 's').c_str(),
                            std::string(63, 'k').c_str(), "2"));
  EXPECT_EQ("2", Get(std::string(61, 's').c_str(), std::string(63, 'k').c_str(), "d"));
}

TEST_F(ParamValueTest, StaleTempFileIsReplaced) {
  WriteNativeFile(file_, "[S]\nK=1\n");
  WriteNativeFile(dir_ + "/tempfile.tmp", "garbage left by a crash\n[S]\nK=999\n");
  EXPECT_EQ("1", Get("S", "K", "d"));
  EXPECT_EQ(1, pv_.SetValue(file_.c_str(), "S", "K", "2"));
  EXPECT_EQ("[S]\r\nK=2\r\n", ReadNativeFile(file_));
  EXPECT_FALSE(NativeExists(dir_ + "/tempfile.tmp"));
}

TEST_F(ParamValueTest, BinaryBytesAndEndlessLinesAreKeptWhole) {
  std::string endless(200000, 'e');
  std::string binary("bin\x01\x02\xff\x7f", 8);
  binary += std::string(1, '\0') + "after nul";
  WriteNativeFile(file_, "[S]\n" + binary + "\n" + endless + "\nK=1\n[T]\n" + endless + "=x\n");
  EXPECT_EQ("1", Get("S", "K", "d"));
  // An endless line with "=" far beyond the split limit is no entry.
  EXPECT_EQ("d", Get("T", std::string(10, 'e').c_str(), "d"));
  EXPECT_EQ(1, pv_.SetValue(file_.c_str(), "S", "K", "2"));
  std::string content = ReadNativeFile(file_);
  EXPECT_NE(std::string::npos, content.find("[S]\r\n" + binary + "\r\n" + endless + "\r\nK=2\r\n"));
  EXPECT_NE(std::string::npos, content.find("[T]\r\n" + endless + "=x\r\n"));
  // Values are cut to the destination, never beyond it.
  WriteNativeFile(file_, "[S]\nK=" + std::string(500, 'v') + "\n");
  char dest[8] = "";
  EXPECT_EQ(1, pv_.GetValue(file_.c_str(), "S", "K", dest, "d", sizeof dest));
  EXPECT_STREQ("vvvvvvv", dest);
}

TEST(SplitLine, Rules) {
  char key[128], value[128];
  EXPECT_EQ(0, cparamvalue::SplitLine("no equals", key, value));
  EXPECT_EQ(1, cparamvalue::SplitLine("a b = c=d\r\n", key, value));
  EXPECT_STREQ("a b ", key);
  EXPECT_STREQ(" c=d", value);
  EXPECT_EQ(1, cparamvalue::SplitLine("=", key, value));
  EXPECT_STREQ("", key);
  EXPECT_STREQ("", value);
  std::string late = std::string(127, 'k') + "=v";
  EXPECT_EQ(0, cparamvalue::SplitLine(late.c_str(), key, value));
}

#ifndef _WIN32
// A writer killed at any moment of its rewrite leaves the file holding all
// of the old content or all of the new one, never a part or nothing. (The
// writer is a forked copy of the test, which Windows has no counterpart of.)
TEST_F(ParamValueTest, KilledWriterLeavesTheFileWhole) {
  std::string body;
  for (int i = 0; i < 20000; ++i)
    body += "Line" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  const std::string a = "[S]\r\n" + body + "K=a\r\n";
  const std::string b = "[S]\r\n" + body + "K=b\r\n";
  WriteNativeFile(file_, a);
  const std::string temp = dir_ + "/tempfile.tmp";

  for (int round = 0; round < 8; ++round) {
    unlink(temp.c_str());  // what the last killed writer left
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cparamvalue pv;
      for (int i = 0;; ++i) pv.SetValue(file_.c_str(), "S", "K", (i % 2) ? "a" : "b");
    }
    // Wait (with a limit) until the child is in the middle of a rewrite.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!NativeExists(temp) && std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
    // Each round lets the writer run a little longer, to stop it at
    // different points of writing, renaming and starting over.
    for (int i = 0; i < round * 200; ++i) std::this_thread::yield();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string content = ReadNativeFile(file_);
    EXPECT_TRUE(content == a || content == b)
        << "round " << round << ": " << content.size() << " bytes";
    cparamvalue pv;
    char dest[64] = "";
    EXPECT_EQ(1, pv.GetValue(file_.c_str(), "S", "K", dest, "d"));
    EXPECT_TRUE(std::string(dest) == "a" || std::string(dest) == "b") << dest;
  }
}
#endif

}  // namespace
