// Temporary folders of test processes: where they are made and how they go.
#pragma once
#include <string>

// A mkdtemp pattern in $TMPDIR (else /tmp) that names the test program, and
// `kind` when it is not empty: "<tmp>/zv-<program>[-<kind>]-XXXXXX".
std::string TempFolderPattern(const char* kind);
// Removes a folder with everything below it, read-only folders included;
// links are removed, never followed.
void RemoveTree(const std::string& path);
