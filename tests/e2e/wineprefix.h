// Wine prefixes for the tests and benchmarks that run the Windows programs.
// A prefix takes about 15 s and 700 MB to make, so one template is made per
// build (under a lock, for tests running in parallel) and each user gets a
// light copy: its own registry and drive c:, with the system folders of
// c:\windows linked to the template's. Each copy has a wineserver of its own.
#pragma once
#include <map>
#include <string>

// Wine's 64-bit loader: `wine64` on the PATH, else where Debian's wine64
// package puts it. The Windows programs are 64-bit and start through it
// directly: Debian's `wine` wrapper prefers the 32-bit loader once
// wine32:i386 is installed, and that hands a 64-bit program to a separate
// process, so the process a test started would not be the program.
std::string Wine64Loader();
// Wine's 32-bit loader, or "" when the 32-bit Wine is not installed.
std::string Wine32Loader();

// Makes `prefix` a 64-bit prefix of its own, once, or anew when another Wine
// set-up made it (a prefix made before the 32-bit Wine was installed has an
// empty syswow64); false when Wine could not make it.
bool EnsureWinePrefix(const std::string& prefix);
// Makes `prefix` a copy of the template in `templateDir` (making the template
// first when it is missing, or anew when another Wine set-up made it);
// false when Wine could not make it.
bool MakeWinePrefix(const std::string& templateDir, const std::string& prefix);
// The environment a Windows program runs with in `prefix`: quiet Wine
// without Mono or Gecko prompts and without menu entries in the user's home;
// debugger output (OutputDebugString) goes to standard error.
std::map<std::string, std::string> WineEnv(const std::string& prefix);
// For a differential check that runs `windowsRunner` under Wine: makes
// `workFolder` (absolute in *work) and points this process's environment at
// the Wine prefix <work>/wineprefix, quiet. Returns 0, or the exit status
// the check ends with: 77 (skipped) without Wine, 1 when the runner is
// missing or the folder cannot be made.
int SetUpWineRun(const std::string& windowsRunner, const std::string& workFolder,
                 std::string* work);
// Ends the prefix's wineserver and whatever Windows process it still holds.
void EndWineServer(const std::string& prefix);
