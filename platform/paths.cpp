// Mapping of Windows path texts onto the Linux file system, and the C run-time
// file operations on mapped paths.
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/casefold.h"
#include "platform/debugout.h"

namespace {

std::mutex g_prefix_mutex;
std::string g_prefix;
bool g_prefix_ready = false;

std::string EnvOrEmpty(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// mkdir -p; errors other than "exists" are left to the calls that follow.
void MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (!part.empty() && part.back() != '/') mkdir(part.c_str(), 0777);
    }
  }
}

std::string ComputePrefix() {
  std::string prefix = EnvOrEmpty("ZELVANOR_PREFIX");
  if (prefix.empty()) {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.empty()) data = HomeDirectory() + "/.local/share";
    prefix = data + "/zelvanor";
  }
  // A relative prefix is fixed against the current directory now, so that a
  // later chdir does not move the drives.
  if (prefix[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) prefix = std::string(cwd) + "/" + prefix;
  }
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

// The first entry of the folder (in byte order, so that the choice does not
// depend on the file system) whose name equals `name` without regard to case.
bool FindNoCase(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (struct dirent* e = readdir(dir)) {
    size_t len = strlen(e->d_name);
    if (port::EqualNoCase(e->d_name, len, name.data(), name.size())) {
      if (!any || std::string(e->d_name) < *found) *found = e->d_name;
      any = true;
    }
  }
  closedir(dir);
  return any;
}

// Replaces each component after the first `fixed` characters that does not
// exist in the exact case by an existing entry that differs only in case.
// Once a component is missing altogether the rest is kept as given (it is
// about to be created, or the call will fail with ENOENT).
std::string ResolveCase(const std::string& path, size_t fixed) {
  std::string out = path.substr(0, fixed);
  size_t i = fixed;
  bool lookup = true;
  while (i < path.size()) {
    if (path[i] == '/') {
      out += '/';
      ++i;
      continue;
    }
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (lookup && comp != "." && comp != "..") {
      struct stat st;
      if (lstat((out + comp).c_str(), &st) != 0) {
        std::string match;
        if (errno == ENOENT && FindNoCase(out, comp, &match))
          comp = match;
        else
          lookup = false;
      }
    }
    out += comp;
    i = j;
  }
  return out;
}

}  // namespace

namespace port {

const std::string& Prefix() {
  std::lock_guard<std::mutex> lock(g_prefix_mutex);
  if (!g_prefix_ready) {
    g_prefix = ComputePrefix();
    MakeDirectories(g_prefix + "/drive_c/windows");
    struct stat st;
    if (stat((g_prefix + "/drive_c/windows").c_str(), &st) != 0) {
      std::string msg = "port: cannot create " + g_prefix + "/drive_c/windows: " +
                        strerror(errno) + "\n";
      OutputDebugStringA(msg.c_str());
    }
    g_prefix_ready = true;
  }
  return g_prefix;
}

void ResetPrefixForTests() {
  std::lock_guard<std::mutex> lock(g_prefix_mutex);
  g_prefix_ready = false;
  g_prefix.clear();
}

std::string MapPath(const char* path) {
  if (!path) return std::string();
  std::string p(path);
  const bool drive = p.size() >= 2 && p[1] == ':' &&
                     ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  const bool root = !drive && !p.empty() && p[0] == '\\';
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::string& prefix = Prefix();

  if (drive || root) {
    char letter = drive ? static_cast<char>(p[0] | 0x20) : 'c';
    std::string rest = drive ? p.substr(2) : p;
    std::string base = prefix + "/drive_" + letter;
    std::string mapped = base;
    if (!rest.empty()) {
      if (rest[0] != '/') mapped += '/';
      mapped += rest;
    }
    return ResolveCase(mapped, base.size());
  }
  return ResolveCase(p, (!p.empty() && p[0] == '/') ? 1 : 0);
}

}  // namespace port

FILE* port_fopen(const char* path, const char* mode) {
  return fopen(port::MapPath(path).c_str(), mode);
}

int port_open(const char* path, int flags, int mode) {
  return open(port::MapPath(path).c_str(), flags, mode);
}

int port_stat(const char* path, struct stat* st) {
  return stat(port::MapPath(path).c_str(), st);
}

int port_access(const char* path, int mode) {
  return access(port::MapPath(path).c_str(), mode);
}

int port_mkdir(const char* path) {
  return mkdir(port::MapPath(path).c_str(), 0777);
}

int port_rmdir(const char* path) {
  return rmdir(port::MapPath(path).c_str());
}

int port_chdir(const char* path) {
  return chdir(port::MapPath(path).c_str());
}

int port_remove(const char* path) {
  return remove(port::MapPath(path).c_str());
}

int port_rename(const char* from, const char* to) {
  std::string f = port::MapPath(from);
  std::string t = port::MapPath(to);
  return rename(f.c_str(), t.c_str());
}

bool port_listdir(const char* path, std::vector<std::string>* names) {
  std::string mapped = port::MapPath(path);
  DIR* dir = opendir(mapped.empty() ? "." : mapped.c_str());
  if (!dir) return false;
  names->clear();
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names->begin(), names->end());
  return true;
}

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  static const char kWindows[] = "c:\\windows";
  const UINT len = sizeof kWindows - 1;
  if (!buffer || size <= len) return len + 1;
  memcpy(buffer, kWindows, len + 1);
  return len;
}
