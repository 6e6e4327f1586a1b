#include "tests/common/tempfolder.h"

#include <errno.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

int MakeWritable(const char* path, const struct stat*, int flag, struct FTW*) {
  if (flag == FTW_D || flag == FTW_DNR) chmod(path, 0700);
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

}  // namespace

std::string TempFolderPattern(const char* kind) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zv-";
  // The program's name tells whose folder a leftover is; kept short, so that
  // bus socket paths below it stay well within their limit.
  pattern += std::string(program_invocation_short_name).substr(0, 24);
  if (kind != nullptr && kind[0] != '\0') pattern += std::string("-") + kind;
  return pattern + "-XXXXXX";
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // A test may leave folders it made read-only; their contents go as well.
  nftw(path.c_str(), MakeWritable, 16, FTW_PHYS);
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
