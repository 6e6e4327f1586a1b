// Debugger output goes to standard error, unbuffered and byte for byte, so
// that trace lines interleave correctly with other writers of the stream.
#include "platform/debugout.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

void OutputDebugStringA(const char* text) {
  if (!text) return;
  const int saved = errno;  // tracing must not disturb the caller's last error
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text += n;
    left -= static_cast<size_t>(n);
  }
  errno = saved;
}
