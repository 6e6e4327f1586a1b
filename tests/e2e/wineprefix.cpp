#include "tests/e2e/wineprefix.h"

#include <fstream>

#include "tests/e2e/childprocess.h"

namespace {

const char* const WINE_DLL_OVERRIDES = "mscoree=;mshtml=;winemenubuilder.exe=d";

}  // namespace

bool MakeWinePrefix(const std::string& templateDir, const std::string& prefix) {
  std::string script =
      "set -e; tpl='" + templateDir + "'; dst='" + prefix + "'\n"
      "mkdir -p \"$(dirname \"$tpl\")\"\n"
      "exec 9>\"$tpl.lock\"; flock 9\n"
      "if [ ! -f \"$tpl/.zv-ready\" ]; then\n"
      "  rm -rf \"$tpl\"\n"
      "  WINEPREFIX=\"$tpl\" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='" +
      std::string(WINE_DLL_OVERRIDES) + "' wineboot -i >/dev/null 2>&1\n"
      "  WINEPREFIX=\"$tpl\" wineserver -w\n"
      "  touch \"$tpl/.zv-ready\"\n"
      "fi\n"
      "exec 9>&-\n"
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

void EndWineServer(const std::string& prefix) {
  RunCommand("WINEPREFIX='" + prefix + "' wineserver -k 2>/dev/null");
}
