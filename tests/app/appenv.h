// Test environment of the window's unit tests: the common one
// (tests/common/testenv.h: a temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
// made before anything touches the port layer), and the GUI library started
// without running the program's own start-up (tests/app/appmain.cpp).
#pragma once
#include <functional>

#include "tests/common/testenv.h"

// Runs the GUI library's event loop (timers, window events) until done() or
// until timeoutMs have passed; returns done(). The window's timers tick only
// while a loop runs, so a test waits for them here rather than sleeping.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);
