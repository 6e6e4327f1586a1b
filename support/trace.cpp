#include "support/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/debugout.h"

namespace {

// Process-wide switch: 0 debugger output, anything else standard output.
std::atomic<int> g_traceToConsole(0);

const int kTraceBufferSize = 4096;

}  // namespace

int TraceMessage(const char* format, ...) {
  if (format == nullptr) return 0;
  // A fresh buffer per call keeps concurrent callers apart.
  char* text = static_cast<char*>(malloc(kTraceBufferSize));
  if (text == nullptr) return 0;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, kTraceBufferSize, format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  if (g_traceToConsole.load() == 0) {
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
  } else {
    puts(text);
  }
  free(text);
  return 0;
}

int SetTraceToConsole(int flag) {
  g_traceToConsole.store(flag);
  return flag;
}
