#include "support/trace.h"

#include <cstdarg>
#include <cstdio>

#include "support/diagnostics.h"

namespace {

const int kTraceBufferSize = 4096;

}  // namespace

int TraceMessage(const char* format, ...) {
  if (format == nullptr) return 0;
  // A buffer per call keeps concurrent callers apart; the line end goes into
  // the same buffer, so that each line reaches the output in one write and
  // never interleaves with another writer's.
  char text[kTraceBufferSize + 1];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, kTraceBufferSize, format, args);
  va_end(args);
  if (n < 0) n = 0;
  if (n > kTraceBufferSize - 1) n = kTraceBufferSize - 1;
  text[n] = '\n';
  text[n + 1] = '\0';
  Diagnose(DIAG_TRACE, text);
  return 0;
}

int SetTraceToConsole(int flag) { return SetDiagTraceToConsole(flag); }
