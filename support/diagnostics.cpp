/*
 * Routes each diagnostic text, by its level, to the debugger output, to standard output or to an
 * installed user sink, and drops texts below a threshold. The threshold and the console flag are
 * atomics read on every call; the sink and its context share one mutex.
 */
#include "support/diagnostics.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/debugout.h"

namespace {

std::atomic<int> g_threshold(DIAG_DEBUG);
std::atomic<int> g_traceToConsole(0);

// The user sink and its context change together.
std::mutex g_sinkLock;
DiagUserSink g_userSink = nullptr;
void* g_userContext = nullptr;

}  // namespace

void Diagnose(DiagLevel level, const char* text) {
  // With the default threshold DIAG_DEBUG (0), no level is below it and nothing is dropped.
  if (text == nullptr || static_cast<int>(level) < g_threshold.load()) return;
  switch (level) {
    case DIAG_DEBUG:
      OutputDebugStringA(text);
      break;
    case DIAG_TRACE:
      if (g_traceToConsole.load() == 0) {
        OutputDebugStringA(text);
      } else {
        fputs(text, stdout);
      }
      break;
    case DIAG_USER: {
      DiagUserSink sink;
      void* context;
      {
        // Only the copy is made under the lock. The sink runs after the lock is released, so a
        // sink may itself install or clear a sink without blocking.
        std::lock_guard<std::mutex> hold(g_sinkLock);
        sink = g_userSink;
        context = g_userContext;
      }
      if (sink != nullptr) sink(context, text);
      break;
    }
  }
}

void SetDiagUserSink(DiagUserSink sink, void* context) {
  std::lock_guard<std::mutex> hold(g_sinkLock);
  g_userSink = sink;
  g_userContext = sink != nullptr ? context : nullptr;
}

void ClearDiagUserSink(void* context) {
  std::lock_guard<std::mutex> hold(g_sinkLock);
  if (g_userContext != context) return;
  g_userSink = nullptr;
  g_userContext = nullptr;
}

DiagLevel SetDiagThreshold(DiagLevel level) {
  g_threshold.store(static_cast<int>(level));
  return level;
}

int SetDiagTraceToConsole(int flag) {
  g_traceToConsole.store(flag);
  return flag;
}
