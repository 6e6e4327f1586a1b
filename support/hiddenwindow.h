// The hidden top-level windows through which components take window
// messages: the CSI link and its messenger, the TCP transport's socket
// notifications, the CSI client stand-in. Each belongs to one object: the
// object's pointer is the window's first word of window data, set while the
// window is created. A top-level window, never shown: broadcasts to all
// top-level windows reach it, which they would not on Windows for a
// message-only window.
#pragma once
#include "platform/window.h"

// Registers `className` for `proc` and creates a hidden top-level window of
// that class that belongs to `object`, titled `title` (null: the class
// name). 0 when the window could not be created.
HWND CreateHiddenWindow(const char* className, WNDPROC proc, void* object,
                        const char* title = nullptr);

// For the window procedure: the object the window belongs to, or null, in
// which case the procedure leaves the message to DefWindowProcA. WM_CREATE
// (the answer is null) stores the object given at creation, but only the
// creation itself counts: a WM_CREATE sent later (across the bus a plain
// number) must not replace the object.
void* HiddenWindowObject(HWND hwnd, UINT msg, LPARAM lParam);

// Parts the window from its object, so that no message reaches the object
// while the window goes away, and destroys it.
void DestroyHiddenWindow(HWND hwnd);
