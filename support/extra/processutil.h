// Processes and program windows.
#pragma once

#include "platform/wintypes.h"

// Starts the command line as a new process in a new process group, after
// making the folder up to the command line's last "\" or "/" the process's
// current directory (it stays changed). Blanks separate arguments; double
// quotes group them. 0 when started; otherwise the system error code, also
// written as "Create process error %d" through TraceMessage. showState is the
// Windows show-window value: on Windows the program's window starts in that
// state and the call waits up to 1 s for the program to become idle; on
// Linux processes have no window state to set.
int LaunchProgram(const char* commandLine, int showState);

// Windows: moves the window to the top, makes it the foreground window and
// gives it the keyboard focus. Linux: shows it (hidden windows of the port
// layer have no z-order or keyboard focus to change).
void BringWindowToFront(HWND window);

// Program window title: the text after the last "\" of programPath, cut at
// its first ".", padded with "_" and upper-cased to 8 characters, then
// ".%03d" with the instance (c:\apps\relay.exe, 7 gives "RELAY___.007").
// Writes it into title (at least 13 bytes); false when the path has no "\".
bool ProgramWindowTitle(const char* programPath, int instance, char* title, int size);
// Finds the top-level window with that title and brings it to the front.
bool RaiseProgramWindow(const char* programPath, int instance);
// Finds it and sends it WM_CLOSE.
bool CloseProgramWindow(const char* programPath, int instance);
