/*
 * Finds Wine's loaders and builds prefixes by running the shared prefix script through RunCommand,
 * judging success only by exit status. MakeWinePrefix writes a generated shell script beside the
 * prefix and runs it, so the template exists before its registry files and drive folders are
 * copied. WineEnv supplies the variables that SetUpWineRun exports into this process before it
 * narrows WINEDEBUG, and EndWineServer kills a prefix's wineserver by naming the prefix in the
 * command's environment.
 */
#include "tests/e2e/wineprefix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>

#include "tests/e2e/childprocess.h"

#ifndef ZV_WINE_PREFIX_SCRIPT
#error "ZV_WINE_PREFIX_SCRIPT must name scripts/lib/wine-prefix.sh"
#endif

namespace {

// An empty value disables mscoree and mshtml, and "d" disables winemenubuilder.exe.
const char* const WINE_DLL_OVERRIDES = "mscoree=;mshtml=;winemenubuilder.exe=d";

}  // namespace

std::string Wine64Loader() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  // Using `<=` lets the entry after a final colon be checked, and `end > start` skips empty
  // entries. For example, with PATH "/bin:" the loop checks "/bin/wine64", then skips the empty
  // entry instead of testing "/wine64".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/wine64";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "/usr/lib/wine/wine64";
}

std::string Wine32Loader() {
  const char* loader = "/usr/lib/wine/wine";
  return access(loader, X_OK) == 0 ? loader : "";
}

bool EnsureWinePrefix(const std::string& prefix) {
  int status = 0;
  // All output is discarded, so the exit status is the only result.
  RunCommand("bash '" ZV_WINE_PREFIX_SCRIPT "' '" + prefix + "' >/dev/null 2>&1", &status);
  return status == 0;
}

bool MakeWinePrefix(const std::string& templateDir, const std::string& prefix) {
  // The template is made (or made anew) by the one script every caller
  // shares; it serves callers one at a time.
  std::string script =
      "set -e; tpl='" + templateDir + "'; dst='" + prefix + "'\n"
      "bash '" ZV_WINE_PREFIX_SCRIPT "' \"$tpl\"\n"
      "mkdir -p \"$dst/drive_c/windows\"\n"
      "cp -a \"$tpl\"/*.reg \"$tpl/.update-timestamp\" \"$tpl/dosdevices\" \"$dst/\"\n"
      "for e in \"$tpl\"/drive_c/*; do\n"
      "  [ \"$(basename \"$e\")\" = windows ] || cp -a \"$e\" \"$dst/drive_c/\"\n"
      "done\n"
      // Folders a program may write into stay the copy's own.
      "for e in \"$tpl\"/drive_c/windows/*; do\n"
      "  if [ -d \"$e\" ] && [ \"$(basename \"$e\")\" != temp ]; then ln -s \"$e\" \"$dst/drive_c/windows/\"\n"
      "  else cp -a \"$e\" \"$dst/drive_c/windows/\"; fi\n"
      "done\n";
  // The inner block closes the stream, which flushes the script before sh runs it.
  std::string file = prefix + ".sh";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << script;
  }
  int status = 0;
  RunCommand("sh '" + file + "' >/dev/null 2>&1", &status);
  return status == 0;
}

std::map<std::string, std::string> WineEnv(const std::string& prefix) {
  return {{"WINEPREFIX", prefix},
          {"WINEARCH", "win64"},
          {"WINEDEBUG", "-all,warn+debugstr"},
          {"WINEDLLOVERRIDES", WINE_DLL_OVERRIDES}};
}

int SetUpWineRun(const std::string& windowsRunner, const std::string& workFolder,
                 std::string* work) {
  if (access(Wine64Loader().c_str(), X_OK) != 0) {
    printf("wine is not installed: the differential check is skipped\n");
    return 77;
  }
  if (access(windowsRunner.c_str(), R_OK) != 0) {
    fprintf(stderr, "%s is missing: build the Windows tree with its tests first\n",
            windowsRunner.c_str());
    return 1;
  }
  mkdir(workFolder.c_str(), 0777);
  // realpath needs an existing folder, hence the mkdir before it.
  char* full = realpath(workFolder.c_str(), nullptr);  // Wine wants an absolute prefix
  if (!full) {
    fprintf(stderr, "cannot make %s\n", workFolder.c_str());
    return 1;
  }
  *work = full;
  free(full);
  for (const auto& kv : WineEnv(*work + "/wineprefix")) setenv(kv.first.c_str(), kv.second.c_str(), 1);
  // This replaces the WINEDEBUG value from WineEnv, so debugger output is also silenced.
  setenv("WINEDEBUG", "-all", 1);
  return 0;
}

void EndWineServer(const std::string& prefix) {
  RunCommand("WINEPREFIX='" + prefix + "' wineserver -k 2>/dev/null");
}
