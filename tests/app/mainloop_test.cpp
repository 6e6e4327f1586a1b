// The port layer's main loop on the wxWidgets event loop: descriptors are
// served by the running event loop with the ready bits the port layer
// expects, a handler may unwatch or replace its own watch, and nested event
// loops serve them too.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "app/cwxmainloop.h"
#include "platform/mainloop.h"
#include "tests/app/appenv.h"

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
};

}  // namespace

TEST(WxMainLoop, ServesReadWriteAndHangUp) {
  std::unique_ptr<cwxmainloop> loop(new cwxmainloop());
  Pipe p;
  ASSERT_GE(p.fds[0], 0);
  int readCalls = 0, readyBits = 0;
  loop->Watch(p.fds[0], port::WATCH_READ, [&](int fd, int ready) {
    ++readCalls;
    readyBits |= ready;
    char buffer[16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  EXPECT_EQ(loop->WatchCount(), 1u);
  ASSERT_EQ(write(p.fds[1], "x", 1), 1);
  EXPECT_TRUE(RunEventsUntil([&] { return readCalls > 0; }, 5000));
  EXPECT_EQ(readyBits, port::WATCH_READ);

  // The write end is always writable.
  int writeReady = 0;
  loop->Watch(p.fds[1], port::WATCH_WRITE, [&](int fd, int ready) {
    writeReady = ready;
    loop->Unwatch(fd);  // a handler may drop its own watch
  });
  EXPECT_TRUE(RunEventsUntil([&] { return writeReady != 0; }, 5000));
  EXPECT_EQ(writeReady, port::WATCH_WRITE);
  EXPECT_EQ(loop->WatchCount(), 1u);

  // Closing the write end is a hang-up: reported as readable and as an error.
  readyBits = 0;
  close(p.fds[1]);
  p.fds[1] = -1;
  bool gone = false;
  loop->Watch(p.fds[0], port::WATCH_READ, [&](int fd, int ready) {
    readyBits |= ready;
    char buffer[16];
    if (read(fd, buffer, sizeof buffer) == 0) {
      gone = true;
      loop->Unwatch(fd);
    }
  });
  EXPECT_TRUE(RunEventsUntil([&] { return gone; }, 5000));
  EXPECT_TRUE(readyBits & port::WATCH_READ);
  EXPECT_TRUE(readyBits & port::WATCH_ERROR);
  EXPECT_EQ(loop->WatchCount(), 0u);
}

TEST(WxMainLoop, ReplacingAWatchInsideItsHandler) {
  std::unique_ptr<cwxmainloop> loop(new cwxmainloop());
  Pipe p;
  ASSERT_GE(p.fds[0], 0);
  int first = 0, second = 0;
  loop->Watch(p.fds[0], port::WATCH_READ, [&](int fd, int) {
    ++first;
    loop->Watch(fd, port::WATCH_READ, [&](int fd2, int) {
      ++second;
      char c;
      while (read(fd2, &c, 1) > 0) {
      }
    });
  });
  ASSERT_EQ(write(p.fds[1], "ab", 2), 2);
  EXPECT_TRUE(RunEventsUntil([&] { return second > 0; }, 5000));
  EXPECT_EQ(first, 1);
  loop->Unwatch(p.fds[0]);
  // The retired watches are freed from the event loop.
  RunEventsUntil([] { return false; }, 100);
}

TEST(WxMainLoop, InstalledAsThePortLayersLoopMovesExistingWatches) {
  Pipe p;
  ASSERT_GE(p.fds[0], 0);
  int calls = 0;
  std::unique_ptr<cwxmainloop> loop(new cwxmainloop());
  port::GetMainLoop().Watch(p.fds[0], port::WATCH_READ, [&](int fd, int) {
    ++calls;
    char c;
    while (read(fd, &c, 1) > 0) {
    }
  });
  port::SetMainLoop(loop.get());
  EXPECT_TRUE(loop->IsWatching(p.fds[0]));
  ASSERT_EQ(write(p.fds[1], "z", 1), 1);
  EXPECT_TRUE(RunEventsUntil([&] { return calls > 0; }, 5000));
  port::GetMainLoop().Unwatch(p.fds[0]);
  EXPECT_FALSE(loop->IsWatching(p.fds[0]));
  port::SetMainLoop(nullptr);
}
