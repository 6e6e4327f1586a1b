#include "tests/common/tempfolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

#ifdef _WIN32
#include <direct.h>

#include "platform/win/winheaders.h"
#else
#include <errno.h>
#include <ftw.h>
#endif

namespace {

#ifdef _WIN32

// The program's file name without its folder and ".exe".
std::string ProgramName() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name(path, n < sizeof path ? n : 0);
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

void RemoveEntry(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(path.c_str());
    return;
  }
  // A link to a folder goes by itself; its target is left alone.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") RemoveEntry(path + "\\" + name);
      } while (FindNextFileA(find, &entry));
      FindClose(find);
    }
  }
  RemoveDirectoryA(path.c_str());
}

#else

int MakeWritable(const char* path, const struct stat*, int flag, struct FTW*) {
  if (flag == FTW_D || flag == FTW_DNR) chmod(path, 0700);
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

#endif

}  // namespace

#ifdef _WIN32

std::string MakeTempFolder(const char* kind) {
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n > MAX_PATH) return std::string();
  // Kept short, as on Linux, so that paths below it stay well within limits.
  std::string base = std::string(temp) + "zv-" + ProgramName().substr(0, 24);
  if (kind != nullptr && kind[0] != '\0') base += std::string("-") + kind;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = base + "-";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 1103515245u + 12345u;
      path += kLetters[(seed >> 16) % (sizeof kLetters - 1)];
    }
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  RemoveEntry(path);
}

bool MakeFolder(const std::string& path) { return _mkdir(path.c_str()) == 0; }

#else

std::string MakeTempFolder(const char* kind) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zv-";
  // The program's name tells whose folder a leftover is; kept short, so that
  // bus socket paths below it stay well within their limit.
  pattern += std::string(program_invocation_short_name).substr(0, 24);
  if (kind != nullptr && kind[0] != '\0') pattern += std::string("-") + kind;
  pattern += "-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) return std::string();
  return pattern;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // A test may leave folders it made read-only; their contents go as well.
  nftw(path.c_str(), MakeWritable, 16, FTW_PHYS);
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

#endif
