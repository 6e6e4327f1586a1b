// The plain loop and the loop registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "tests/platform_bus/testenv.h"

namespace {

// A 5 ms timer repeats until it is removed; after that RunOnce returns false because there was
// nothing to run, and the tick count stays the same.
TEST(PlainLoop, TimersRepeatWatchesFireAndQuitEndsRun) {
  port::PlainLoop loop;
  int ticks = 0;
  int id = loop.AddTimer(5, [&] { ++ticks; });
  EXPECT_GT(id, 0);
  EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 3; }, 5000));
  loop.RemoveTimer(id);
  int before = ticks;
  EXPECT_FALSE(loop.RunOnce(20));  // nothing left to run
  EXPECT_EQ(before, ticks);

  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  int got = 0;
  // The handler reads the byte, then calls Quit, which makes Run return.
  loop.Watch(fds[0], port::WATCH_READ, [&](int fd, int ready) {
    char c;
    if (ready & port::WATCH_READ) got += static_cast<int>(read(fd, &c, 1));
    loop.Quit();
  });
  ASSERT_EQ(1, write(fds[1], "x", 1));
  loop.Run();
  EXPECT_EQ(1, got);
  // A watch that is dropped does not fire again.
  loop.Unwatch(fds[0]);
  ASSERT_EQ(1, write(fds[1], "y", 1));
  EXPECT_FALSE(loop.RunOnce(20));
  // With nothing watched, RunUntil and a predicate that is never true return false after 30 ms.
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 30));
  close(fds[0]);
  close(fds[1]);
}

// Closing the write end of a pipe must reach the reader as WATCH_READ, so a reader finds end of
// file through an ordinary read.
TEST(PlainLoop, HangUpReachesAReader) {
  port::PlainLoop loop;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  int seen = 0;
  loop.Watch(fds[0], port::WATCH_READ, [&](int, int ready) { seen = ready; });
  close(fds[1]);
  EXPECT_TRUE(loop.RunUntil([&] { return seen != 0; }, 5000));
  EXPECT_TRUE(seen & port::WATCH_READ);
  loop.Unwatch(fds[0]);
  close(fds[0]);
}

// A backend that records what the layer asks of it.
class RecordingLoop : public port::MainLoop {
 public:
  // Keeps only the newest handler per descriptor and ignores events, so a test can call a handler
  // by hand.
  void Watch(int fd, int events, port::FdHandler handler) override { watches[fd] = handler; }
  void Unwatch(int fd) override { watches.erase(fd); }
  std::map<int, port::FdHandler> watches;
};

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Installing a backend moves existing watches into it; installing nullptr moves them back to the
// plain loop, which then serves the byte still waiting.
TEST(MainLoopRegistry, InstallingALoopMovesExistingWatchesAndBack) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  int fired = 0;
  port::GetMainLoop().Watch(fds[0], port::WATCH_READ, [&](int, int) { ++fired; });

  RecordingLoop backend;
  port::SetMainLoop(&backend);
  ASSERT_EQ(1u, backend.watches.count(fds[0]));
  // The plain loop no longer serves it.
  ASSERT_EQ(1, write(fds[1], "x", 1));
  port::GetPlainLoop().RunOnce(20);
  EXPECT_EQ(0, fired);
  backend.watches[fds[0]](fds[0], port::WATCH_READ);
  EXPECT_EQ(1, fired);

  // Posted messages need only a descriptor watch from the backend.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "ml_plain";
  ASSERT_NE(0, RegisterClassA(&wc));
  HWND w = CreateWindowExA(0, "ml_plain", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(0u, w);
  size_t before = backend.watches.size();
  EXPECT_TRUE(PostMessageA(w, WM_USER, 0, 0));
  // Only checks that posting dropped no watch from the backend; whether a new one was added is not
  // required.
  EXPECT_GE(backend.watches.size(), before);

  port::SetMainLoop(nullptr);
  EXPECT_TRUE(backend.watches.empty());
  // The byte written earlier is still unread, so the plain loop fires the restored watch again.
  EXPECT_TRUE(port::GetPlainLoop().RunUntil([&] { return fired >= 2; }, 5000));
  port::GetMainLoop().Unwatch(fds[0]);
  DestroyWindow(w);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
