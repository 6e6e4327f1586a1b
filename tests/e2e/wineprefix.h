// Wine prefixes for the tests and benchmarks that run the Windows programs.
// A prefix takes about 15 s and 700 MB to make, so one template is made per
// build (under a lock, for tests running in parallel) and each user gets a
// light copy: its own registry and drive c:, with the system folders of
// c:\windows linked to the template's. Each copy has a wineserver of its own.
#pragma once
#include <map>
#include <string>

// Makes `prefix` a copy of the template in `templateDir` (making the template
// first when it is missing); false when Wine could not make it.
bool MakeWinePrefix(const std::string& templateDir, const std::string& prefix);
// The environment a Windows program runs with in `prefix`: quiet Wine
// without Mono or Gecko prompts and without menu entries in the user's home;
// debugger output (OutputDebugString) goes to standard error.
std::map<std::string, std::string> WineEnv(const std::string& prefix);
// Ends the prefix's wineserver and whatever Windows process it still holds.
void EndWineServer(const std::string& prefix);
