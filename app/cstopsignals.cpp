/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the main loop's thread through a self-pipe. The
 * handler writes one byte, and the loop's watch on the read end drains the pipe and calls onStop.
 */
#include "app/cstopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/mainloop.h"

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  // Only async-signal-safe work here: wake the loop.
  int saved = errno;
  char c = 1;
  ssize_t r = write(g_pipe[1], &c, 1);
  (void)r;
  errno = saved;
}

}  // namespace

bool cstopsignals::Install(std::function<void()> onStop) {
  // A second call keeps the first onStop; an open read end marks the handlers as installed.
  if (g_pipe[0] >= 0) return true;
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  port::GetMainLoop().Watch(g_pipe[0], port::WATCH_READ, [onStop](int fd, int) {
    char buffer[16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    onStop();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  return true;
}
