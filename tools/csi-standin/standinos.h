// The operating system's side of the stand-in: how it is asked to stop,
// which window messages the window system handles by itself, and the main
// loop that serves the window while command lines arrive. The stand-in's
// conversation (cstandin) is written once; standinos_posix.cpp (the port
// layer's bus and plain loop) and standinos_win.cpp (user32 and a message
// loop) hold the two systems' versions.
#pragma once
#include <deque>
#include <string>

#include "platform/window.h"

class cstandin;

namespace standinos {

// Once, before the window exists: stop requests (SIGINT and SIGTERM; Ctrl+C,
// Ctrl+Break and closing the console), and on Windows the reservation of the
// first registered message number and standard output in Linux's bytes.
// False, with the reason on standard error, when that fails.
bool Prepare();

// Asked by the window procedure first: true, with the answer in *result,
// for a message that the window system sends on its own and handles itself
// (never on Linux, where only other programs send to the window).
bool LeaveToSystem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// For --hang-on: never answers again; ends the process with status 0 when
// a stop request comes.
[[noreturn]] void HangUntilStopped();

// Says on standard error why the window could not be created.
void ReportNoWindow();

// Serves the window and runs command lines, from standard input when
// readInput is set and from `pending` (each once a driver has registered),
// until "quit", the end of the input or a stop request. Returns the exit
// status.
int Run(cstandin& standin, bool readInput, std::deque<std::string> pending);

}  // namespace standinos
