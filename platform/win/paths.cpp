// File operations on Windows: paths are native, so each port_ call is the C
// run time's own under the POSIX spelling the callers use (rename excepted,
// which keeps the POSIX result).
#include "platform/paths.h"

#include <direct.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace port {

std::string MapPath(const char* path) { return path ? std::string(path) : std::string(); }

}  // namespace port

FILE* port_fopen(const char* path, const char* mode) { return fopen(path, mode); }

int port_open(const char* path, int flags, int mode) { return _open(path, flags, mode); }

int port_stat(const char* path, struct stat* st) { return stat(path, st); }

int port_access(const char* path, int mode) { return _access(path, mode); }

int port_mkdir(const char* path) { return _mkdir(path); }

int port_rmdir(const char* path) { return _rmdir(path); }

int port_chdir(const char* path) { return _chdir(path); }

int port_remove(const char* path) { return remove(path); }

int port_rename(const char* from, const char* to) {
  // The callers count on rename(2), which replaces an existing target in one
  // step (a rewritten file over the old one); the run time's rename refuses.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    default:
      errno = EINVAL;
      break;
  }
  return -1;
}

bool port_listdir(const char* path, std::vector<std::string>* names) {
  std::string pattern = path ? path : "";
  if (pattern.empty()) pattern = ".";
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and "..": no match at all means the
    // folder itself is missing or cannot be read.
    return false;
  }
  names->clear();
  do {
    if (strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0) continue;
    names->push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  // The same order as on Linux, whatever order the file system keeps.
  std::sort(names->begin(), names->end());
  return true;
}
