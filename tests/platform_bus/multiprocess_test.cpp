// Window messages between real processes over the bus. This test process is
// one party (its window procedure below); helpers (bushelper) are the others.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "tests/e2e/childprocess.h"
#include "tests/platform_bus/testenv.h"

namespace {

const int kWait = 20000;

struct Record {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;
  DWORD cbData;
  ULONG_PTR dwData;
};
std::vector<Record> g_log;
LRESULT g_statusResult = -1;
HWND g_self = 0;

LRESULT CALLBACK PartyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Record rec = {msg, wParam, lParam, "", 0, 0};
  switch (msg) {
    case 0xC001:
      g_log.push_back(rec);
      if (lParam == 1) SendMessageA(static_cast<HWND>(wParam), 2032, g_self, 4);
      return 0;
    case 2032: {
      g_log.push_back(rec);
      // Answer as a driver does: a wrapped status, whose reply arrives nested.
      char buf[513] = "status";
      COPYDATASTRUCT cds = {(2034u << 16) | 4u, sizeof buf, buf};
      g_statusResult = SendMessageA(static_cast<HWND>(wParam), WM_COPYDATA, g_self,
                                    reinterpret_cast<LPARAM>(&cds));
      return 0;
    }
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      rec.cbData = cds->cbData;
      rec.dwData = cds->dwData;
      rec.text = std::string(static_cast<const char*>(cds->lpData),
                             strnlen(static_cast<const char*>(cds->lpData), cds->cbData));
      g_log.push_back(rec);
      return 1;
    }
    case WM_USER + 3:
      g_log.push_back(rec);
      return 3;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_statusResult = -1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PartyProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "mp_party";
    ASSERT_NE(0, RegisterClassA(&wc));
    g_self = CreateWindowExA(0, "mp_party", "party", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(0u, g_self);
  }
  void TearDown() override {
    helpers_.clear();
    DestroyWindow(g_self);
  }

  // Starts a helper and returns its window handle (0 on failure).
  HWND Start(const std::string& title) {
    helpers_.push_back(std::unique_ptr<ChildProcess>(
        new ChildProcess({BUSHELPER_PATH, title}, {{"ZELVANOR_BUS", bustest::BusDir()}})));
    ChildProcess& p = *helpers_.back();
    int line = p.WaitLine("ready ", kWait);
    if (line < 0) return 0;
    return static_cast<HWND>(std::stoul(p.Lines()[line].substr(6)));
  }
  ChildProcess& Helper(size_t i) { return *helpers_[i]; }

  // Runs this process's loop until the helper prints the line. The lines
  // come in on another thread, not through the loop, so the loop is run in
  // short rounds and the lines looked at between them.
  static bool Expect(ChildProcess& p, const std::string& needle, int from = 0) {
    return WaitFor(
        [&] {
          port::GetPlainLoop().RunOnce(5);
          return p.CountLines(needle, from) > 0;
        },
        kWait);
  }
  static std::string SocketOf(HWND hwnd) {
    return bustest::BusDir() + "/" + std::to_string(hwnd >> 8) + ".sock";
  }

  std::vector<std::unique_ptr<ChildProcess>> helpers_;
};

// The helper printed the line exactly `count` times. Its output travels
// through a pipe and a reader thread, so a line may come a little after the
// message that caused it has returned.
bool Printed(ChildProcess& p, const std::string& needle, int count) {
  if (count > 0 && !p.WaitCount(needle, count, kWait)) return false;
  return p.CountLines(needle) == count;
}

int Count(UINT msg) {
  int n = 0;
  for (const Record& r : g_log)
    if (r.msg == msg) ++n;
  return n;
}

TEST_F(Bus, BroadcastIsAnsweredByNestedSendsThreeLevelsDeep) {
  HWND b = Start("b");
  HWND c = Start("c");
  ASSERT_NE(0u, b);
  ASSERT_NE(0u, c);
  // The announce reaches this process's own window and both helpers; each
  // helper sends 2032 back while the broadcast waits (level 1), this window
  // sends a wrapped status to the helper while that waits (level 2), and the
  // helper's reply arrives here while the status waits (level 3).
  // Posted messages and timers wait while sends are served nested.
  ASSERT_TRUE(PostMessageA(g_self, WM_USER + 3, 1, 1));
  int ticks = 0;
  int timer = port::GetPlainLoop().AddTimer(1, [&] { ++ticks; });
  EXPECT_EQ(0, SendMessageA(HWND_BROADCAST, 0xC001, g_self, 0));
  EXPECT_EQ(0, Count(WM_USER + 3));
  EXPECT_EQ(0, ticks);
  EXPECT_TRUE(port::GetPlainLoop().RunUntil([&] { return Count(WM_USER + 3) == 1 && ticks > 0; },
                                            kWait));
  port::GetPlainLoop().RemoveTimer(timer);

  EXPECT_EQ(1, Count(0xC001));
  ASSERT_EQ(2, Count(2032));
  std::vector<HWND> answered;
  for (const Record& r : g_log)
    if (r.msg == 2032) {
      answered.push_back(static_cast<HWND>(r.wParam));
      EXPECT_EQ(7, r.lParam);
    }
  EXPECT_TRUE((answered[0] == b && answered[1] == c) || (answered[0] == c && answered[1] == b));
  EXPECT_EQ(55, g_statusResult);
  ASSERT_EQ(2, Count(WM_COPYDATA));
  for (const Record& r : g_log) {
    if (r.msg != WM_COPYDATA) continue;
    EXPECT_EQ("STATUS", r.text);
    EXPECT_EQ(513u, r.cbData);
    EXPECT_EQ((2984u << 16) | 55u, r.dwData);
    EXPECT_EQ(0, r.lParam == 0);  // points at this process's copy
  }
  // All of it happened before the broadcast returned.
  for (size_t i = 0; i < 2; ++i) {
    ChildProcess& p = Helper(i);
    EXPECT_TRUE(Printed(p, "copydata 2034 513 status", 1));
    EXPECT_TRUE(Printed(p, "reply sent 1", 1));
    EXPECT_TRUE(Printed(p, "announce answered 0", 1));
  }
}

TEST_F(Bus, BroadcastFromAnotherProcessNestsBackIntoIt) {
  HWND b = Start("b");
  HWND c = Start("c");
  ASSERT_NE(0u, b);
  ASSERT_NE(0u, c);
  // Helper b broadcasts with lParam 1: this window answers with a send back
  // to b (nested in b's broadcast), and helper c does the same.
  ASSERT_TRUE(Helper(0).Send("broadcast 49153 " + std::to_string(b) + " 1"));
  ASSERT_TRUE(Expect(Helper(0), "broadcast done"));
  EXPECT_EQ(1, Count(0xC001));
  // b's own window answers its own announce too, then c's and this one's.
  // b answers the status of its own window and of c with 55, this window's with 1.
  EXPECT_TRUE(Printed(Helper(0), "status result 1", 1));
  EXPECT_TRUE(Printed(Helper(0), "status result 55", 2));
  EXPECT_TRUE(Printed(Helper(1), "announce from " + std::to_string(b), 1));
  EXPECT_TRUE(Printed(Helper(1), "copydata 2034 513 status", 1));
  EXPECT_EQ(1, Count(WM_COPYDATA));
  EXPECT_EQ(0, Count(2032));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Bus, TimedBroadcastIsNotHeldByAHungProcessAndStillTakesNestedAnswers) {
  HWND b = Start("b");
  HWND c = Start("c");
  ASSERT_NE(0u, b);
  ASSERT_NE(0u, c);
  ASSERT_TRUE(Helper(0).Send("hang 30000"));
  ASSERT_GE(Helper(0).WaitLine("hanging", kWait), 0);

  // b holds the broadcast for the limit, not for its hang; c answers the
  // announce with 2032 during the call, and the status this window sends
  // back on it has its reply too.
  DWORD_PTR r = 99;
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(0, SendMessageTimeoutA(HWND_BROADCAST, 0xC001, g_self, 0,
                                   SMTO_NORMAL | SMTO_ABORTIFHUNG, 300, &r));
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(0u, r);
  ASSERT_EQ(1, Count(2032));
  for (const Record& rec : g_log) {
    if (rec.msg == 2032) {
      EXPECT_EQ(c, static_cast<HWND>(rec.wParam));
    }
  }
  EXPECT_EQ(55, g_statusResult);

  // b owes that answer still, so it counts as hung and is skipped at once,
  // however long the limit.
  start = std::chrono::steady_clock::now();
  EXPECT_NE(0, SendMessageTimeoutA(HWND_BROADCAST, WM_USER + 3, 4, 5, SMTO_ABORTIFHUNG, 20000, &r));
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_TRUE(Printed(Helper(1), "got 4 5", 1));
}

TEST_F(Bus, ALateAnswerIsNeverTakenForALaterSend) {
  HWND b = Start("b");
  ASSERT_NE(0u, b);
  ASSERT_TRUE(Helper(0).Send("hang 2000"));
  ASSERT_GE(Helper(0).WaitLine("hanging", kWait), 0);
  DWORD_PTR r = 99;
  EXPECT_EQ(0, SendMessageTimeoutA(b, WM_USER + 3, 40, 2, SMTO_NORMAL, 200, &r));
  EXPECT_EQ(0u, r);
  // Sent while b still hangs: its late 80 comes first, on the connection
  // of the send that gave up on it.
  EXPECT_EQ(5, SendMessageA(b, WM_USER + 1, 2, 3));
  // The message that ran out of time was still delivered, as on Windows.
  EXPECT_TRUE(Printed(Helper(0), "got 40 2", 1));
  // b serves one frame at a time, so once this is answered its late answer
  // is in as well, and b no longer counts as hung.
  EXPECT_EQ(2, SendMessageA(b, WM_USER + 1, 1, 1));
  EXPECT_NE(0, SendMessageTimeoutA(b, WM_USER + 1, 6, 7, SMTO_ABORTIFHUNG, 20000, &r));
  EXPECT_EQ(13u, r);
}

TEST_F(Bus, PeerThatEndsDuringASendGivesZeroAndStaleSocketsAreSkipped) {
  HWND b = Start("b");
  HWND c = Start("c");
  ASSERT_NE(0u, b);
  ASSERT_NE(0u, c);
  EXPECT_EQ(5, SendMessageA(b, WM_USER + 1, 2, 3));  // a kept connection to b
  EXPECT_EQ(0, SendMessageA(b, WM_USER + 2, 0, 0));  // b ends without answering
  EXPECT_EQ(3, Helper(0).WaitExit(kWait));
  EXPECT_EQ(11, SendMessageA(c, WM_USER + 1, 5, 6));

  // b's socket file is left behind; a broadcast skips it, removes it and
  // reaches c and this window.
  struct stat st;
  ASSERT_EQ(0, stat(SocketOf(b).c_str(), &st));
  SendMessageA(HWND_BROADCAST, WM_USER + 3, 9, -9);
  EXPECT_TRUE(Printed(Helper(1), "got 9 -9", 1));
  EXPECT_EQ(1, Count(WM_USER + 3));
  EXPECT_NE(0, stat(SocketOf(b).c_str(), &st));
  EXPECT_EQ(0, SendMessageA(b, WM_USER + 1, 2, 3));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(IsWindow(c));

  // A normal end takes the socket file away.
  ASSERT_TRUE(Helper(1).Send("quit"));
  EXPECT_EQ(0, Helper(1).WaitExit(kWait));
  EXPECT_NE(0, stat(SocketOf(c).c_str(), &st));
  EXPECT_EQ(0, SendMessageA(c, WM_USER + 1, 5, 6));
}

// --- raw connections to a helper's socket ---

int ConnectRaw(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Le32(std::vector<unsigned char>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void Le64(std::vector<unsigned char>* v, uint64_t x) {
  for (int i = 0; i < 8; ++i) v->push_back(static_cast<unsigned char>(x >> (8 * i)));
}
// A kind-1 frame written out by hand.
std::vector<unsigned char> SendFrame(HWND target, uint32_t msg, uint64_t w, int64_t l) {
  std::vector<unsigned char> v;
  Le32(&v, 40);
  Le32(&v, 1);
  Le32(&v, target);
  Le32(&v, msg);
  Le64(&v, w);
  Le64(&v, static_cast<uint64_t>(l));
  Le64(&v, 0);
  Le32(&v, 0);
  return v;
}

// What the peer does after we wrote: bytes it sent back, or -1 when it
// closed, or -2 when nothing happened within the time limit.
int Answer(int fd, std::vector<unsigned char>* got, int timeoutMs) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return -2;
  unsigned char buf[64];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return -1;
  if (got) got->assign(buf, buf + n);
  return static_cast<int>(n);
}

TEST_F(Bus, BadFramesCloseOnlyTheirConnection) {
  HWND b = Start("b");
  ASSERT_NE(0u, b);
  std::string path = SocketOf(b);

  // A connection that stalls in the middle of a frame holds up nobody.
  int stalled = ConnectRaw(path);
  ASSERT_GE(stalled, 0);
  std::vector<unsigned char> half = SendFrame(b, WM_USER + 1, 1, 1);
  ASSERT_EQ(20, write(stalled, half.data(), 20));

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<unsigned char> v;
    Le32(&v, 65537);
    Le32(&v, 1);
    cases.push_back({"over-long", v});
  }
  {
    std::vector<unsigned char> v;
    Le32(&v, 12);
    Le32(&v, 3);
    Le64(&v, 0);
    cases.push_back({"unknown kind", v});
  }
  {
    std::vector<unsigned char> v;
    Le32(&v, 12);
    Le32(&v, 2);
    Le64(&v, 0);
    cases.push_back({"result sent to a receiver", v});
  }
  {
    std::vector<unsigned char> v = SendFrame(b, WM_COPYDATA, 0, 0);
    v[40] = 5;  // cbData that does not match the length
    cases.push_back({"inconsistent data length", v});
  }
  std::mt19937 rng(20261213);
  for (int i = 0; i < 3; ++i) {
    std::vector<unsigned char> v(200 + i * 997);
    for (auto& x : v) x = static_cast<unsigned char>(rng());
    v[3] = 0x80;  // a length far over the limit, whatever the rest says
    cases.push_back({"random bytes", v});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()),
              send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL));
    EXPECT_EQ(-1, Answer(fd, nullptr, kWait));
    close(fd);
  }

  // The helper still serves a hand-made frame on a new connection...
  int fd = ConnectRaw(path);
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> ok = SendFrame(b, WM_USER + 3, 21, 0);
  ASSERT_EQ(44, write(fd, ok.data(), ok.size()));
  std::vector<unsigned char> got;
  ASSERT_EQ(16, Answer(fd, &got, kWait));
  std::vector<unsigned char> want;
  Le32(&want, 12);
  Le32(&want, 2);
  Le64(&want, 42);
  EXPECT_EQ(want, got);
  close(fd);
  // ...and the stalled connection, once completed, is answered as well.
  ASSERT_EQ(24, write(stalled, half.data() + 20, 24));
  ASSERT_EQ(16, Answer(stalled, &got, kWait));
  close(stalled);

  // Data of exactly the limit crosses; one byte more is not sent at all.
  std::vector<char> big(65536 - 40, 0);
  memcpy(big.data(), "big", 3);
  COPYDATASTRUCT cds = {0x12340000u, static_cast<DWORD>(big.size()), big.data()};
  EXPECT_EQ(55, SendMessageA(b, WM_COPYDATA, g_self, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_TRUE(Printed(Helper(0), "copydata 4660 65496 big", 1));
  std::vector<char> bigger(big.size() + 1, 'x');
  cds.cbData = static_cast<DWORD>(bigger.size());
  cds.lpData = bigger.data();
  EXPECT_EQ(0, SendMessageA(b, WM_COPYDATA, g_self, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(5, SendMessageA(b, WM_USER + 1, 2, 3));
  EXPECT_TRUE(Printed(Helper(0), "copydata ", 1));
}

// The same-user check: a connection from another user id is closed at once,
// unanswered. Becoming another user needs root; elsewhere this test is
// skipped (CI runs it as root).
TEST_F(Bus, ConnectionFromAnotherUserIsClosedUnanswered) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: cannot connect as another user id here";
  HWND b = Start("b");
  ASSERT_NE(0u, b);
  std::string path = SocketOf(b);
  // Let the other user reach the socket at all, so that only the helper's
  // own check stands in the way.
  ASSERT_EQ(0, chmod(bustest::Root().c_str(), 0711));
  ASSERT_EQ(0, chmod(bustest::BusDir().c_str(), 0711));
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  std::vector<unsigned char> frame = SendFrame(b, WM_USER + 3, 1, 2);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(11);
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) _exit(12);
    char buf[16];
    _exit(recv(fd, buf, sizeof buf, 0) <= 0 ? 0 : 13);
  }
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, kWait));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "10 setuid, 11 connect, 12 no answer, 13 answered";
  EXPECT_TRUE(Printed(Helper(0), "got 1 2", 0));
  EXPECT_EQ(6, SendMessageA(b, WM_USER + 1, 3, 3));
  chmod(bustest::BusDir().c_str(), 0700);
  chmod(bustest::Root().c_str(), 0700);
}

// A stand-in process, served from a thread of this test under the number of
// a process that has ended: it answers each frame as the case says.
TEST_F(Bus, SenderReadsResultsInPiecesAndGivesZeroForBadAnswers) {
  pid_t fake = fork();
  if (fake == 0) _exit(0);
  ASSERT_GT(fake, 0);
  waitpid(fake, nullptr, 0);  // a pid nobody uses now
  std::string path = bustest::BusDir() + "/" + std::to_string(fake) + ".sock";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(listener, 4));

  enum Answer { IN_PIECES, UNKNOWN_KIND, OVER_LONG, CLOSE_UNANSWERED, RESULT_OF_WRONG_SIZE };
  const Answer answers[] = {IN_PIECES, UNKNOWN_KIND, IN_PIECES, OVER_LONG, CLOSE_UNANSWERED,
                            RESULT_OF_WRONG_SIZE, IN_PIECES};
  std::thread server([&] {
    int conn = -1;
    for (Answer answer : answers) {
      if (conn < 0) conn = accept(listener, nullptr, nullptr);
      unsigned char frame[44];
      size_t got = 0;
      while (got < sizeof frame) {
        ssize_t n = recv(conn, frame + got, sizeof frame - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      std::vector<unsigned char> out;
      switch (answer) {
        case IN_PIECES:
          Le32(&out, 12);
          Le32(&out, 2);
          Le64(&out, static_cast<uint64_t>(frame[16]) + 1000);  // wParam + 1000
          for (unsigned char byte : out) send(conn, &byte, 1, MSG_NOSIGNAL);
          continue;  // the connection stays and is used again
        case UNKNOWN_KIND:
          Le32(&out, 12);
          Le32(&out, 9);
          Le64(&out, 1);
          break;
        case OVER_LONG:
          Le32(&out, 70000);
          Le32(&out, 2);
          break;
        case CLOSE_UNANSWERED:
          break;
        case RESULT_OF_WRONG_SIZE:
          Le32(&out, 8);
          Le32(&out, 2);
          Le32(&out, 1);
          break;
      }
      if (!out.empty()) send(conn, out.data(), out.size(), MSG_NOSIGNAL);
      close(conn);
      conn = -1;
    }
    if (conn >= 0) close(conn);
  });
  HWND target = (static_cast<HWND>(fake) << 8) | 1;
  EXPECT_EQ(1005, SendMessageA(target, WM_USER + 1, 5, 0));
  EXPECT_EQ(0, SendMessageA(target, WM_USER + 1, 6, 0));
  EXPECT_EQ(1007, SendMessageA(target, WM_USER + 1, 7, 0));
  EXPECT_EQ(0, SendMessageA(target, WM_USER + 1, 8, 0));
  EXPECT_EQ(0, SendMessageA(target, WM_USER + 1, 9, 0));
  EXPECT_EQ(0, SendMessageA(target, WM_USER + 1, 10, 0));
  EXPECT_EQ(1011, SendMessageA(target, WM_USER + 1, 11, 0));
  server.join();
  close(listener);
  unlink(path.c_str());
}

TEST_F(Bus, SendToAProcessThatIsNotThereGivesZero) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(0, SendMessageA((static_cast<HWND>(child) << 8) | 1, WM_USER + 1, 1, 1));
  EXPECT_FALSE(IsWindow((static_cast<HWND>(child) << 8) | 1));
}

TEST_F(Bus, CloseBusRemovesTheSocketAndTheNextWindowOpensItAgain) {
  std::string path = SocketOf(g_self);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777) << "socket";
  ASSERT_EQ(0, stat(bustest::BusDir().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777) << "directory";
  port::CloseBus();
  EXPECT_NE(0, stat(path.c_str(), &st));
  HWND again = CreateWindowExA(0, "mp_party", "again", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, stat(path.c_str(), &st));
  DestroyWindow(again);
}

}  // namespace
