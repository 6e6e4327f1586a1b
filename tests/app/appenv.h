// Test environment of the driver's unit tests: a temporary ZELVANOR_PREFIX,
// ZELVANOR_BUS and HOME made before anything touches the port layer, and the
// GUI library started without running the program's own start-up.
#pragma once
#include <string>

// Root of this test process's temporary folders.
const std::string& AppTestRoot();
// A fresh file name under the root (not created).
std::string AppTestPath(const std::string& name);
