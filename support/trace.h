// Library-wide trace: one line per call on the debugger output, or on
// standard output once SetTraceToConsole has been given a non-zero flag.
// Nothing is written to a file. The lines go out through the diagnostics
// path at level DIAG_TRACE (support/diagnostics.h).
#pragma once

// Formats as printf does (at most 4095 characters; longer text is cut) and
// emits it as one line. The result carries no information (always 0).
int TraceMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 0 sends traces to the debugger output (the default), anything else to
// standard output. Returns the value set.
int SetTraceToConsole(int flag);
