// What the engine reports: lines for the message list through its owner's
// hook, and trace lines through the trace hook or the library trace.
#include <cstdarg>
#include <cstdio>

#include "engine/ctallyengine.h"
#include "support/trace.h"

namespace {

const int TRACE_SIZE = 4096;

}  // namespace

void ctallyengine::AddMessage(const char* format, ...) {
  if (!hooks_.message) return;
  char text[MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  hooks_.message(text);
}

void ctallyengine::Trace(const char* format, ...) {
  char text[TRACE_SIZE];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  TraceLine(text);
}

void ctallyengine::TraceLine(const char* line) {
  if (hooks_.trace)
    hooks_.trace(line);
  else
    TraceMessage("%s", line);
}
