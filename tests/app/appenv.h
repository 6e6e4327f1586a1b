// Test environment of the driver's unit tests: the common one
// (tests/common/testenv.h: a temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME
// made before anything touches the port layer), and the GUI library started
// without running the program's own start-up (tests/app/appmain.cpp).
#pragma once
#include <string>

#include "tests/common/testenv.h"

// A fresh file name under the test root (not created).
std::string AppTestPath(const std::string& name);
