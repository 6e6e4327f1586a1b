// Private profile (INI) functions with the behaviour of Windows. The file is
// read on every call, since other programs may edit it at any time. A change
// is written to a temporary file in the same folder and renamed over the
// original, so that a crash or a full disk never leaves half a file behind.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/paths.h"
#include "platform/profilefile.h"

namespace {

std::mutex g_profile_mutex;

// A file name without a folder names a file in the Windows directory.
std::string ProfilePath(const char* file) {
  std::string name = file ? file : "win.ini";
  if (name.find_first_of("\\/:") == std::string::npos) name = "c:\\windows\\" + name;
  return port::MapPath(name.c_str());
}

// 1: read; 0: no such file; -1: the file exists but cannot be read (errno).
int ReadWholeFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  // O_NONBLOCK: a FIFO of that name must not block the caller.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (err != 0) {
    close(fd);
    errno = err;
    return -1;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      close(fd);
      errno = saved;
      return -1;
    }
    if (n == 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return 1;
}

bool Load(const std::string& path, port::ProfileFile* file, bool* exists) {
  std::string bytes;
  int rc = ReadWholeFile(path, &bytes);
  *exists = rc == 1;
  file->Parse(bytes);
  return rc >= 0;
}

// Reads the file for a lookup (the caller holds g_profile_mutex). A missing
// or unreadable file reads as empty, and errno stays as it was.
void LoadForReading(const char* file, port::ProfileFile* ini) {
  const int saved = errno;
  bool exists = false;
  Load(ProfilePath(file), ini, &exists);
  errno = saved;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Closes a descriptor that was written to: a close that fails (a deferred
// write error) fails a write that had gone well. errno tells the first error.
bool CloseWritten(int fd, bool ok) {
  const int saved = errno;
  if (close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

bool RewriteInPlace(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  return CloseWritten(fd, WriteAll(fd, bytes) && fsync(fd) == 0);
}

// Replaces (or creates) the file with the given bytes through a temporary
// file and rename. An existing file keeps its permissions and owner; a
// symbolic link stays a link and its target is replaced.
bool ReplaceFile(const std::string& path, const std::string& bytes, const struct stat* old) {
  std::string target = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real) {
      target = real;
      free(real);
    }
  }
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  // Replacing would give a file of another owner to us, or split a hard
  // link: such files are rewritten in place.
  if (old && ((geteuid() != 0 && old->st_uid != geteuid()) || old->st_nlink > 1))
    return RewriteInPlace(target, bytes);

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "." + base + ".zvtmp" + std::to_string(getpid()) + "_" +
           std::to_string(counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      // A writable file in a folder that we may not change: rewrite it in
      // place, as Windows would, rather than refuse.
      if (old && (errno == EACCES || errno == EPERM)) return RewriteInPlace(target, bytes);
      return false;
    }
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && old) {
    // We own the file already (see above); root keeps its owner. Both keep
    // its group where allowed: the content matters more than the owner.
    if (fchown(fd, geteuid() == 0 ? old->st_uid : static_cast<uid_t>(-1), old->st_gid) != 0) {
    }
    fchmod(fd, old->st_mode & 07777);
  }
  if (ok) ok = fsync(fd) == 0;
  ok = CloseWritten(fd, ok);
  int saved = errno;
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

// Takes an exclusive lock on the file's folder while a change is read, made
// and written, so that two processes editing files of one folder do not lose
// each other's changes. Returns the descriptor to close (which releases the
// lock), or -1 where the folder cannot be opened: the write then reports the
// real error.
int LockFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return fd;
}

void UnlockFolder(int fd) {
  if (fd < 0) return;
  const int saved = errno;
  close(fd);
  errno = saved;
}

// A section or key name that a call is given, without the spaces at its
// ends: Windows trims only spaces there, so a name with a tab or a line
// break at an end is another name (and is written so).
std::string CallerName(const char* name) {
  std::string s = name;
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

DWORD CopyString(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of NUL-terminated names closed by one more NUL. A list that does
// not fit is cut to size-2 bytes and closed with two NULs; the result is
// then size-2.
DWORD CopyList(const std::string& list, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (list.size() + 1 <= size) {
    memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty()) buffer[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// Text to number as Windows converts profile values: blanks and control
// characters skipped, an optional sign, "0x", "0o" or "0b" for base 16, 8
// or 2, digits up to the first that does not belong; the result wraps
// around modulo 2^32.
UINT ParseProfileInt(const std::string& text) {
  const char* s = text.c_str();
  while (*s != '\0' && static_cast<unsigned char>(*s) <= ' ') ++s;
  bool negative = false;
  if (*s == '+') {
    ++s;
  } else if (*s == '-') {
    negative = true;
    ++s;
  }
  unsigned base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s += 2;
  }
  uint32_t result = 0;
  for (;; ++s) {
    unsigned digit;
    if (*s >= '0' && *s <= '9')
      digit = static_cast<unsigned>(*s - '0');
    else if (*s >= 'a' && *s <= 'z')
      digit = static_cast<unsigned>(*s - 'a' + 10);
    else if (*s >= 'A' && *s <= 'Z')
      digit = static_cast<unsigned>(*s - 'A' + 10);
    else
      break;
    if (digit >= base) break;
    result = result * base + digit;
  }
  return negative ? 0u - result : result;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                               char* buffer, DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  std::lock_guard<std::mutex> lock(g_profile_mutex);
  port::ProfileFile ini;
  LoadForReading(file, &ini);
  if (!section) return CopyList(ini.SectionNames(), buffer, size);
  const std::string sec = CallerName(section);
  if (!key) {
    std::string list;
    ini.KeyNames(sec, &list);
    return CopyList(list, buffer, size);
  }
  std::string value;
  if (ini.FindValue(sec, CallerName(key), &value))
    return CopyString(value, buffer, size);
  // Windows drops the spaces at the end of the default (only spaces: a tab
  // stays), and hands it over as given otherwise, quotes included.
  std::string fallback = def ? def : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return CopyString(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file) {
  // Windows reads the text into a buffer of 30 characters before it converts
  // it: digits beyond the 29th are not seen, and a NULL section or key gives
  // the first name of the list that the text read returns.
  char text[30];
  if (GetPrivateProfileStringA(section, key, "", text, sizeof text, file) == 0 || text[0] == '\0')
    return static_cast<UINT>(def);
  return ParseProfileInt(text);
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* file) {
  // Without a section there is nothing to read: the buffer stays as it is.
  if (!section || !buffer || size == 0) return 0;
  std::lock_guard<std::mutex> lock(g_profile_mutex);
  port::ProfileFile ini;
  LoadForReading(file, &ini);
  std::string list;
  ini.SectionEntries(CallerName(section), &list);
  return CopyList(list, buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  std::lock_guard<std::mutex> lock(g_profile_mutex);
  port::ProfileFile ini;
  LoadForReading(file, &ini);
  return CopyList(ini.SectionNames(), buffer, size);
}

namespace {

BOOL WriteLocked(const std::string& path, const char* section, const char* key,
                 const char* value) {
  port::ProfileFile ini;
  bool exists = false;
  // A file that exists but cannot be read must not be replaced.
  if (!Load(path, &ini, &exists)) return FALSE;
  struct stat st;
  const bool have_stat = exists && stat(path.c_str(), &st) == 0;
  if (exists && access(path.c_str(), W_OK) != 0) return FALSE;

  // Names and values are written as Windows writes them: as given, line
  // breaks included. As on Windows, keeping line breaks out of text that
  // comes from elsewhere is the caller's business.
  const std::string sec = CallerName(section);
  bool changed;
  if (!key) {
    changed = ini.DeleteSection(sec);
  } else if (!value) {
    changed = ini.DeleteKey(sec, CallerName(key));
  } else {
    changed = ini.SetValue(sec, CallerName(key), value);
  }
  if (!changed) return TRUE;
  return ReplaceFile(path, ini.Serialise(), have_stat ? &st : nullptr) ? TRUE : FALSE;
}

}  // namespace

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file) {
  if (!section) {
    errno = EINVAL;
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_profile_mutex);
  const std::string path = ProfilePath(file);
  const int folder_lock = LockFolder(path);
  const BOOL ok = WriteLocked(path, section, key, value);
  UnlockFolder(folder_lock);
  return ok;
}
