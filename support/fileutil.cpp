#include "support/fileutil.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/ctokenizer.h"
#include "support/trace.h"

namespace {

char g_backslashBuffer[512];
int g_lastLineValue = 0;

const size_t kPathLimit = 399;       // MakeDirectoryPath works in 400 characters
const size_t kComponentLimit = 127;  // each component in 128 characters

bool NumberedName(char* out, size_t size, const char* base, int number, const char* extension) {
  int n = snprintf(out, size, "%s%04d.%s", base, number, extension != nullptr ? extension : "");
  return n >= 0 && static_cast<size_t>(n) < size;
}

// Writes name into base (size bytes) only when it fits whole.
bool StoreName(char* base, size_t size, const char* name) {
  if (strlen(name) + 1 > size) return false;
  memcpy(base, name, strlen(name) + 1);
  return true;
}

// Removes one entry of a folder being removed. It is judged by what it is,
// not by its name: files without an extension and folders with a dot are
// common here. A link is removed itself; the tree it points to is never
// touched.
void RemoveTreeEntry(const char* path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path);
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link to a folder goes with rmdir, which leaves its target alone.
    port_rmdir(path);
    return;
  }
#else
  struct stat st;
  const std::string mapped = port::MapPath(path);
  const bool folder = lstat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
  if (folder) {
    RemoveFolderTree(path);
  } else {
    port_remove(path);
  }
}

}  // namespace

bool MakeDirectoryPath(const char* path) {
  if (path == nullptr) return false;
  const size_t length = strlen(path);
  // Cutting a path or a folder name would create folders nobody asked for.
  if (length < 2 || length > kPathLimit) return false;

  char work[kPathLimit + 1];
  memcpy(work, path, length + 1);
  for (char* p = work; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }

  ctokenizer tokenizer;
  const int last = tokenizer.Split(work, '/');
  if (last >= ctokenizer::MAX_TOKENS) return false;  // more levels than the walk can hold

  // A path that begins at the root of the current drive ("\x") or of the
  // file system ("/x") starts the walk there, as a drive letter would.
  if (path[0] == '\\' || path[0] == '/') {
    if (port_chdir(path[0] == '\\' ? "\\" : "/") != 0) return false;
  }

  bool entered = true;
  for (int i = 0; i <= last; ++i) {
    const char* component = tokenizer.GetTokenText(i);
    if (strlen(component) > kComponentLimit) return false;
    // Doubled or final separators give empty components: nothing to create.
    if (component[0] == '\0') continue;
    if (strchr(component, ':') != nullptr) {
      char root[kComponentLimit + 2];
      snprintf(root, sizeof(root), "%s/", component);
      // Without the drive, folders would land in whatever folder is current.
      if (port_chdir(root) != 0) return false;
      continue;
    }
    if (strchr(component, '.') != nullptr) continue;  // a file name or ".."
    port_mkdir(component);                            // fails when it exists: fine
    if (port_chdir(component) != 0) entered = false;
  }
  return entered;
}

bool FileExists(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat st;
  // On Linux a folder opens for reading too; on Windows it does not.
  if (port_stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return false;
  FILE* f = port_fopen(path, "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

char* ToBackslashes(const char* path) {
  snprintf(g_backslashBuffer, sizeof(g_backslashBuffer), "%s", path != nullptr ? path : "");
  for (char* p = g_backslashBuffer; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
  return g_backslashBuffer;
}

int NextFreeNumberedName(char* base, const char* extension, size_t size) {
  if (base == nullptr) return 0;
  char name[512];
  for (int number = 0; number <= 9999; ++number) {
    if (!NumberedName(name, sizeof(name), base, number, extension)) return 0;
    if (!FileExists(name)) return StoreName(base, size, name) ? 1 : 0;
  }
  return 0;
}

int RotateNumberedName(char* base, const char* extension, int first, int last, size_t size) {
  if (base == nullptr || first <= 0 || last <= 0 || last < first) return 0;
  char name[512];
  for (int number = first; number <= last; ++number) {
    if (!NumberedName(name, sizeof(name), base, number, extension)) return 0;
    if (!FileExists(name)) return StoreName(base, size, name) ? 1 : 0;
  }
  // Every number is taken: drop the oldest and move the others down by one.
  char from[512];
  NumberedName(name, sizeof(name), base, first, extension);
  port_remove(name);
  for (int number = first; number < last; ++number) {
    NumberedName(name, sizeof(name), base, number, extension);
    NumberedName(from, sizeof(from), base, number + 1, extension);
    port_rename(from, name);
  }
  NumberedName(name, sizeof(name), base, last, extension);
  return StoreName(base, size, name) ? 1 : 0;
}

int CopyFileContents(const char* source, const char* target) {
  FILE* in = port_fopen(source, "rb");
  if (in == nullptr) return 1;
  FILE* out = port_fopen(target, "wb");
  if (out == nullptr) {
    fclose(in);
    return 2;
  }
  char block[512];
  bool failed = false;
  size_t n;
  while ((n = fread(block, 1, sizeof(block), in)) > 0) {
    if (fwrite(block, 1, n, out) != n) {
      failed = true;
      break;
    }
  }
  if (ferror(in)) failed = true;
  fclose(in);
  if (fclose(out) != 0) failed = true;
  // A copy that lost bytes on the way is not reported as done.
  return failed ? 3 : 0;
}

bool IsFolderPath(const char* path) {
  if (path == nullptr) return false;
  const char* back = strrchr(path, '\\');
  const char* slash = strrchr(path, '/');
  const char* last = back > slash ? back : slash;
  if (last == nullptr) return false;
  return strchr(last + 1, '.') == nullptr;
}

bool RemoveFolderTree(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return false;
  std::string base(folder);
  if (base.back() != '\\' && base.back() != '/') base += '\\';

  std::vector<std::string> names;
  if (!port_listdir(base.c_str(), &names)) {
    TraceMessage("Could not open %s", base.c_str());
    return false;
  }
  for (const std::string& entry : names) {
    // A name with a backslash would read as more than one level once mapped
    // and could reach outside the tree: such an entry is left alone.
    if (entry.find('\\') != std::string::npos) continue;
    char full[256];
    int n = snprintf(full, sizeof(full), "%s%s", base.c_str(), entry.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) continue;  // cannot be named: stays
    RemoveTreeEntry(full);
  }
  return port_rmdir(base.c_str()) == 0;
}

int ReadLineValue(FILE* file, char* destination, size_t size) {
  if (destination != nullptr && size > 0) destination[0] = '\0';
  if (file == nullptr) return g_lastLineValue;
  char line[256];
  if (fgets(line, sizeof(line), file) == nullptr) return g_lastLineValue;
  if (strlen(line) <= 3) return g_lastLineValue;
  // Only the line end goes: a last line without one keeps its last digit.
  {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  }
  const char* equals = strchr(line, '=');
  if (equals == nullptr) return g_lastLineValue;
  if (destination != nullptr && size > 0) snprintf(destination, size, "%s", equals + 1);
  // Held at the ends of int rather than wrapped into a small valid number.
  g_lastLineValue = ctokenizer::ReadNumber(equals + 1);
  return g_lastLineValue;
}
