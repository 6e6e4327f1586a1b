// The one way out of the program for diagnostic text. Every channel feeds it
// with a level, and the level decides where the text goes:
//
//   DIAG_DEBUG  the debugger output. Named debug channels (cdebug) and the
//               library's own reports (the SQL wrapper's errors, the system
//               paths' DumpPaths, the UDP link's socket errors).
//   DIAG_TRACE  the library-wide trace (TraceMessage): the debugger output,
//               or standard output while SetTraceToConsole is on.
//   DIAG_USER   what the user reads: the message list and, while logging is
//               on, the log file. The driver installs the sink (it writes
//               the log and hands the line to its view); without one the
//               text goes nowhere.
//
// A text goes out exactly as given: a caller that wants a line end passes it.
// Texts below the threshold (SetDiagThreshold) are dropped; by default none
// is. Any thread may call Diagnose; the user sink is called on the caller's
// thread.
#pragma once

enum DiagLevel { DIAG_DEBUG = 0, DIAG_TRACE = 1, DIAG_USER = 2 };

void Diagnose(DiagLevel level, const char* text);

// Receives every DIAG_USER text. Installing replaces the sink; null removes
// it. `context` is passed back unchanged.
typedef void (*DiagUserSink)(void* context, const char* text);
void SetDiagUserSink(DiagUserSink sink, void* context);
// Removes the sink only when `context` is still the one installed, so an
// owner that goes away never removes a newer owner's sink.
void ClearDiagUserSink(void* context);

// Texts of a lower level than this are dropped. Returns the value set.
DiagLevel SetDiagThreshold(DiagLevel level);

// 0 sends DIAG_TRACE texts to the debugger output (the default), anything
// else to standard output. Returns the value set.
int SetDiagTraceToConsole(int flag);
