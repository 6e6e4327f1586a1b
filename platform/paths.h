// Windows paths ("c:\\bncs_config.ini", "d:\\cc/site1/") and the C run-time
// file operations on them. On Windows the paths are native and the
// operations are the run time's own. On Linux the texts the driver forms stay
// as they are; only when the operating system is asked to touch a path is it
// mapped:
//   "x:..."  -> <prefix>/drive_x/...      "\\..." -> <prefix>/drive_c/...
//   anything else is a POSIX path (absolute or relative to the cwd).
// Backslashes become slashes; a component missing in the exact case is looked
// up case-insensitively in its folder (first match wins). <prefix> is
// $ZELVANOR_PREFIX, else $XDG_DATA_HOME/zelvanor, else ~/.local/share/zelvanor;
// <prefix>/drive_c and <prefix>/drive_c/windows are created on first use.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform/wintypes.h"

namespace port {

#ifndef _WIN32
// The prefix in use (read once per process, created with drive_c/windows).
const std::string& Prefix();
// Forget the cached prefix so that tests can switch ZELVANOR_PREFIX.
void ResetPrefixForTests();
#endif
// The native path for a Windows or POSIX path text (never fails; a null
// pointer maps to ""). On Windows the text itself.
std::string MapPath(const char* path);

}  // namespace port

// C run-time file operations on mapped paths. Same results and errno as the
// POSIX (on Windows the run time's) calls they wrap; port_rename replaces an
// existing file on both systems, as rename(2) does.
FILE* port_fopen(const char* path, const char* mode);
int port_open(const char* path, int flags, int mode = 0666);
int port_stat(const char* path, struct stat* st);
int port_access(const char* path, int mode);
int port_mkdir(const char* path);
int port_rmdir(const char* path);
int port_chdir(const char* path);
int port_remove(const char* path);
int port_rename(const char* from, const char* to);
// Names of the entries of a folder (without "." and ".."); false when the
// folder cannot be read.
bool port_listdir(const char* path, std::vector<std::string>* names);

#ifndef _WIN32
// "c:\\windows" (without a final separator), as GetWindowsDirectory reports
// it. Returns the length, or the size needed when the buffer is too small.
// (On Windows it is the system's own.)
UINT GetWindowsDirectoryA(char* buffer, UINT size);
#endif
