// The private temporary folder of this test process (also its
// ZELVANOR_PREFIX, ZELVANOR_BUS and HOME live below it).
#pragma once
#include <string>

const std::string& TestRoot();
// A fresh empty folder below TestRoot() (native path).
std::string MakeTestFolder(const char* name);
// The whole content of a native file ("" when missing).
std::string ReadNativeFile(const std::string& path);
bool NativeExists(const std::string& path);
