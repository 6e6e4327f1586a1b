// The slot table and its data file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bncs/cinfotable.h"
#include "platform/paths.h"
#include "tests/common/testenv.h"

namespace {

std::string FreshPath(const char* name) {
  std::string path = TestRoot() + "/" + name;
  remove(path.c_str());
  return path;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string Slot(cinfotable& t, int n) {
  char buf[INFOTABLE_RECORD + 1];
  memset(buf, 'Q', sizeof buf);
  t.ReadSlot(n, buf);
  return buf;
}

}  // namespace

TEST(InfoTable, NewFileIsFullSizeAllZeroAndEverySlotEmpty) {
  std::string path = FreshPath("new.dat");
  cinfotable t;
  ASSERT_TRUE(t.Open(path.c_str()));
  std::vector<unsigned char> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 1048576u);
  for (size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(bytes[i], 0) << "at offset " << i;
  for (int n = 1; n <= INFOTABLE_SLOTS; ++n) ASSERT_EQ(Slot(t, n), "") << "slot " << n;
}

TEST(InfoTable, RecordsSitAtTheirOffsets) {
  std::string path = FreshPath("offsets.dat");
  cinfotable t;
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_TRUE(t.WriteSlot(1, "abc"));
  EXPECT_TRUE(t.WriteSlot(2, "second"));
  EXPECT_TRUE(t.WriteSlot(4096, "last"));
  EXPECT_TRUE(t.WriteSlotInt(7, -42));
  std::vector<unsigned char> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 1048576u);
  EXPECT_EQ(std::string((const char*)&bytes[0], 4), std::string("abc\0", 4));
  for (int i = 4; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(std::string((const char*)&bytes[256]), "second");
  EXPECT_EQ(std::string((const char*)&bytes[4095 * 256]), "last");
  EXPECT_EQ(std::string((const char*)&bytes[6 * 256]), "-42");
  EXPECT_EQ(Slot(t, 7), "-42");
  EXPECT_STREQ(t.GetSlot(4096), "last");

  // Rewriting with a shorter text clears the rest of the record.
  EXPECT_TRUE(t.WriteSlot(2, "x"));
  bytes = ReadFile(path);
  for (int i = 257; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(InfoTable, LongTextsAreCutTo255) {
  for (int cache = 0; cache <= 1; ++cache) {
    SCOPED_TRACE(cache ? "cache mode" : "direct mode");
    std::string path = FreshPath("long.dat");
    cinfotable t;
    t.SetCacheMode(cache);
    ASSERT_TRUE(t.Open(path.c_str()));

    std::string text(300, 'a');
    for (int i = 0; i < 300; ++i) text[i] = (char)('a' + i % 26);
    std::vector<char> mine(text.begin(), text.end());
    mine.push_back(0);
    t.WriteSlot(3, mine.data());
    EXPECT_EQ(Slot(t, 3), text.substr(0, 255));
    EXPECT_EQ(std::string(mine.data()), text.substr(0, 255)) << "the caller's text is cut too";

    t.WriteSlot(4, (const char*)text.c_str());
    EXPECT_EQ(Slot(t, 4), text.substr(0, 255));
    EXPECT_EQ(text.size(), 300u);

    std::string exact(255, 'z');
    t.WriteSlot(5, exact.c_str());
    EXPECT_EQ(Slot(t, 5), exact);
    t.Close();
    cinfotable again;
    ASSERT_TRUE(again.Open(path.c_str()));
    EXPECT_EQ(Slot(again, 3), text.substr(0, 255));
    EXPECT_EQ(Slot(again, 5), exact);
  }
}

TEST(InfoTable, ReopeningKeepsTheValues) {
  std::string path = FreshPath("reopen.dat");
  {
    cinfotable t;
    ASSERT_TRUE(t.Open(path.c_str()));
    t.WriteSlot(10, "on air");
    t.WriteSlot(4095, "1");
  }
  cinfotable t;
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_EQ(Slot(t, 10), "on air");
  EXPECT_EQ(Slot(t, 4095), "1");
  EXPECT_EQ(Slot(t, 11), "");
  EXPECT_EQ(ReadFile(path).size(), 1048576u);
}

TEST(InfoTable, CacheModeWritesChangedSlotsOnFlushAndClose) {
  std::string path = FreshPath("cache.dat");
  {
    cinfotable direct;
    ASSERT_TRUE(direct.Open(path.c_str()));
    direct.WriteSlot(1, "from file");
  }
  cinfotable t;
  t.SetCacheMode(1);
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_EQ(Slot(t, 1), "from file");
  t.WriteSlot(2, "cached");
  EXPECT_EQ(Slot(t, 2), "cached");
  EXPECT_EQ(ReadFile(path)[256], 0) << "cache mode leaves the file until Flush";
  t.Flush();
  EXPECT_EQ(std::string((const char*)&ReadFile(path)[256]), "cached");
  t.WriteSlot(3, "at close");
  t.Close();
  EXPECT_EQ(std::string((const char*)&ReadFile(path)[512]), "at close");

  // Switching modes on an open table loses nothing.
  cinfotable m;
  ASSERT_TRUE(m.Open(path.c_str()));
  m.SetCacheMode(1);
  EXPECT_EQ(Slot(m, 3), "at close");
  m.WriteSlot(4, "pending");
  m.SetCacheMode(0);
  EXPECT_EQ(std::string((const char*)&ReadFile(path)[768]), "pending");
  EXPECT_EQ(Slot(m, 4), "pending");
  m.Close();

  // Slots out of range: ignored, the destination untouched, GetSlot empty.
  cinfotable c;
  c.SetCacheMode(1);
  ASSERT_TRUE(c.Open(path.c_str()));
  EXPECT_FALSE(c.WriteSlot(0, "x"));
  EXPECT_FALSE(c.WriteSlot(4097, "x"));
  char dest[INFOTABLE_RECORD + 1] = "untouched";
  c.ReadSlot(4097, dest);
  EXPECT_STREQ(dest, "untouched");
  EXPECT_STREQ(c.GetSlot(0), "");
}

// Cache mode written through: reads and comparisons from memory, every
// write in the file before WriteSlot returns.
TEST(InfoTable, WriteThroughStoresAtOnceAndComparesInMemory) {
  std::string path = FreshPath("through.dat");
  {
    cinfotable direct;
    ASSERT_TRUE(direct.Open(path.c_str()));
    direct.WriteSlot(1, "from file");
  }
  cinfotable t;
  t.SetCacheMode(1);
  t.SetWriteThrough(true);
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_TRUE(t.SlotEquals(1, "from file"));
  EXPECT_FALSE(t.SlotEquals(1, "from fil"));
  EXPECT_TRUE(t.SlotEquals(2, ""));
  EXPECT_TRUE(t.WriteSlot(2, "through"));
  EXPECT_EQ(std::string((const char*)&ReadFile(path)[256]), "through");
  EXPECT_TRUE(t.SlotEquals(2, "through"));
  std::string longText(300, 'w');
  char cut[400];
  snprintf(cut, sizeof cut, "%s", longText.c_str());
  EXPECT_TRUE(t.WriteSlot(3, cut));
  EXPECT_EQ(std::string(cut), std::string(255, 'w'));
  EXPECT_EQ(std::string((const char*)&ReadFile(path)[512]), std::string(255, 'w'));
  EXPECT_TRUE(t.SlotEquals(3, cut));
  // Out of range: nothing stored, compared as the empty text (as read).
  EXPECT_FALSE(t.WriteSlot(4097, "x"));
  EXPECT_TRUE(t.SlotEquals(4097, ""));
  EXPECT_FALSE(t.SlotEquals(0, "x"));
  EXPECT_EQ(ReadFile(path).size(), 1048576u);

  // Direct mode compares with the file.
  cinfotable direct;
  ASSERT_TRUE(direct.Open(path.c_str()));
  EXPECT_TRUE(direct.SlotEquals(2, "through"));
  EXPECT_FALSE(direct.SlotEquals(2, "other"));

}

// Written through, the memory copy keeps every value written even when the
// file cannot take it, and WriteSlot says it is not on disk: a caller that
// publishes changes only must not publish everything again, or answer polls
// with values it never published, because the disk failed.
TEST(InfoTable, WrittenThroughTheMemoryKeepsWhatTheFileRefuses) {
  cinfotable noFile;
  noFile.SetCacheMode(1);
  noFile.SetWriteThrough(true);
  EXPECT_FALSE(noFile.Open((TestRoot() + "/no/such/folder/dev.dat").c_str()));
  EXPECT_EQ(noFile.OpenError(), ENOENT);
  EXPECT_TRUE(noFile.FileBehind());
  EXPECT_FALSE(noFile.WriteSlot(1, "x")) << "not on disk, so not reported as stored";
  EXPECT_TRUE(noFile.SlotEquals(1, "x"));
  EXPECT_EQ(Slot(noFile, 1), "x");
  EXPECT_EQ(Slot(noFile, 2), "");
  noFile.Flush();
  EXPECT_EQ(Slot(noFile, 1), "x");
  EXPECT_FALSE(noFile.WriteSlot(4097, "x"));

  // A direct table has no memory: without a file it still reads empty.
  cinfotable direct;
  EXPECT_FALSE(direct.Open((TestRoot() + "/no/such/folder/dev.dat").c_str()));
  EXPECT_EQ(direct.OpenError(), ENOENT);
  EXPECT_FALSE(direct.WriteSlot(1, "x"));
  EXPECT_EQ(Slot(direct, 1), "");

#ifndef _WIN32
  // A file that opens but refuses every write.
  cinfotable full;
  full.SetCacheMode(1);
  full.SetWriteThrough(true);
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_FALSE(full.FileBehind());
  EXPECT_FALSE(full.WriteSlot(3, "lost on disk"));
  EXPECT_EQ(full.WriteError(), ENOSPC);
  EXPECT_TRUE(full.FileBehind());
  EXPECT_TRUE(full.SlotEquals(3, "lost on disk"));
  EXPECT_FALSE(full.WriteSlot(4, "too"));
  EXPECT_EQ(Slot(full, 3), "lost on disk");
  EXPECT_EQ(Slot(full, 4), "too");
#endif
}

#ifndef _WIN32
// A write that fails for a while (here: the file size limit of the process
// keeps the last records out of reach) leaves its slot pending; the first
// write after the file takes values again brings every pending slot in.
TEST(InfoTable, SlotsLeftBehindByAFailedWriteGoOutWithTheNextWrite) {
  std::string path = FreshPath("behind.dat");
  cinfotable t;
  t.SetCacheMode(1);
  t.SetWriteThrough(true);
  ASSERT_TRUE(t.Open(path.c_str()));

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = saved;
  low.rlim_cur = 512 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  bool lateStored = t.WriteSlot(4000, "late");
  int lateError = t.WriteError();
  bool earlyStored = t.WriteSlot(1, "early");
  bool behind = t.FileBehind();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(lateStored);
  EXPECT_EQ(lateError, EFBIG);
  EXPECT_FALSE(earlyStored) << "a write is not reported stored while the file lags behind";
  EXPECT_TRUE(behind);
  EXPECT_EQ(Slot(t, 4000), "late");
  EXPECT_EQ(Slot(t, 1), "early");

  EXPECT_TRUE(t.WriteSlot(2, "after"));
  EXPECT_FALSE(t.FileBehind());
  EXPECT_EQ(t.WriteError(), 0);
  std::vector<unsigned char> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 1048576u);
  EXPECT_EQ(std::string((const char*)&bytes[3999 * 256]), "late");
  EXPECT_EQ(std::string((const char*)&bytes[0]), "early");
  EXPECT_EQ(std::string((const char*)&bytes[256]), "after");
}
#endif

TEST(InfoTable, BadSlotsShortFilesAndFailedOpensAreHarmless) {
  std::string path = FreshPath("bad.dat");
  cinfotable t;
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_FALSE(t.WriteSlot(0, "x"));
  EXPECT_FALSE(t.WriteSlot(4097, "x"));
  EXPECT_FALSE(t.WriteSlot(-5, "x"));
  EXPECT_EQ(Slot(t, 0), "");
  EXPECT_EQ(Slot(t, 5000), "");
  EXPECT_EQ(ReadFile(path).size(), 1048576u) << "no write outside the records";
  t.Close();

  // A file shorter than the table: records beyond its end read empty.
  std::string shortPath = FreshPath("short.dat");
  {
    FILE* f = fopen(shortPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string rec(300, 0);
    memcpy(&rec[0], "one", 3);
    memcpy(&rec[256], "tw", 2);  // slot 2 cut off by the end of the file
    fwrite(rec.data(), 1, rec.size(), f);
    fclose(f);
  }
  cinfotable s;
  ASSERT_TRUE(s.Open(shortPath.c_str()));
  EXPECT_EQ(Slot(s, 1), "one");
  EXPECT_EQ(Slot(s, 2), "tw");
  EXPECT_EQ(Slot(s, 100), "");
  s.Close();

  // A file that cannot be created: Open fails, later calls do nothing.
  cinfotable failed;
  std::string nowhere = TestRoot() + "/no/such/folder/dev_001.dat";
  EXPECT_FALSE(failed.Open(nowhere.c_str()));
  EXPECT_FALSE(failed.WriteSlot(1, "x"));
  EXPECT_EQ(Slot(failed, 1), "");
  failed.Flush();
  failed.Close();
}

TEST(InfoTable, DrivePathsGoThroughThePortLayer) {
  cinfotable t;
  const std::string path = TestDriveC() + "\\dev_007.dat";
  ASSERT_TRUE(t.Open(path.c_str()));
  t.WriteSlot(1, "mapped");
  struct stat st;
  ASSERT_EQ(stat(port::MapPath(path.c_str()).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1048576);
}

#ifndef _WIN32
// (The process is a forked copy of the test, which Windows has no
// counterpart of.)
TEST(InfoTable, AKilledProcessKeepsAWriteItReportedAsStored) {
  std::string path = FreshPath("killed.dat");
  {
    cinfotable t;
    ASSERT_TRUE(t.Open(path.c_str()));
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    cinfotable t;
    if (!t.Open(path.c_str())) _exit(1);
    t.WriteSlot(9, "kept");
    t.WriteSlot(4096, "last one");
    char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();  // killed here, with the table still open
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  cinfotable t;
  ASSERT_TRUE(t.Open(path.c_str()));
  EXPECT_EQ(Slot(t, 9), "kept");
  EXPECT_EQ(Slot(t, 4096), "last one");
}
#endif
