// Temporary folders of test processes: where they are made and how they go.
#pragma once
#include <string>

// Makes a new folder in the system's temporary folder ($TMPDIR, else /tmp;
// on Windows the one GetTempPath names), named after the test program and
// `kind` when it is not empty: "<tmp>/zv-<program>[-<kind>]-XXXXXX". Returns
// its path, or "" when none could be made.
std::string MakeTempFolder(const char* kind);
// Removes a folder with everything below it, read-only folders and files
// included; links are removed, never followed.
void RemoveTree(const std::string& path);
// Makes one folder, private to its owner on Linux; false when that fails
// (it exists already, or its parent is missing).
bool MakeFolder(const std::string& path);
