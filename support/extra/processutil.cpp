#include "support/extra/processutil.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/window.h"
#include "support/trace.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

// The program's folder becomes the current directory (and stays so); with
// no separator past the first position the directory stays as it was.
void EnterProgramFolder(const char* commandLine) {
  const char* back = strrchr(commandLine, '\\');
  const char* slash = strrchr(commandLine, '/');
  const char* last = back > slash ? back : slash;
  if (last != nullptr && last != commandLine) {
    std::string folder(commandLine, static_cast<size_t>(last - commandLine));
    port_chdir(folder.c_str());
  }
}

#ifdef _WIN32

const int kInvalidCommandLine = ERROR_INVALID_PARAMETER;

// 0 when started, else the system error.
int StartProcess(const char* commandLine, int showState) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  // CreateProcess may write into the command line it is given.
  std::vector<char> line(commandLine, commandLine + strlen(commandLine) + 1);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                      &startup, &process))
    return static_cast<int>(GetLastError());
  WaitForInputIdle(process.hProcess, 1000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

#else

const int kInvalidCommandLine = EINVAL;

// Splits a command line at blanks; double quotes group blanks into one
// argument and are removed.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inside = false;
  bool any = false;
  for (const char* p = commandLine; *p != '\0'; ++p) {
    if (*p == '"') {
      inside = !inside;
      any = true;
    } else if (!inside && (*p == ' ' || *p == '\t')) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += *p;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// 0 when started, else the system error.
int StartProcess(const char* commandLine, int showState) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return EINVAL;
  // The program is a Windows or POSIX path; its arguments are passed as given.
  const std::string program = port::MapPath(args[0].c_str());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // a process group of its own
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  // The caller keeps no handle on the program: reap it when it ends so that
  // no zombie is left behind.
  std::thread([pid]() {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

#endif

}  // namespace

int LaunchProgram(const char* commandLine, int showState) {
  int error = kInvalidCommandLine;
  if (commandLine != nullptr && commandLine[0] != '\0') {
    EnterProgramFolder(commandLine);
    error = StartProcess(commandLine, showState);
  }
  if (error != 0) TraceMessage("Create process error %d", error);
  return error;
}

#ifdef _WIN32

void BringWindowToFront(HWND window) {
  // Windows hands the foreground only to the thread that has the input, so
  // this thread borrows the input of the current foreground window's thread.
  const DWORD own = GetCurrentThreadId();
  const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const bool attached = foreground != 0 && foreground != own &&
                        AttachThreadInput(own, foreground, TRUE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  if (attached) AttachThreadInput(own, foreground, FALSE);
  SetFocus(window);
}

#else

void BringWindowToFront(HWND window) { ShowWindow(window, SW_SHOW); }

#endif

bool ProgramWindowTitle(const char* programPath, int instance, char* title, int size) {
  if (programPath == nullptr || title == nullptr || size <= 0) return false;
  const char* back = strrchr(programPath, '\\');
  if (back == nullptr) return false;
  char stem[9];
  int n = 0;
  for (const char* p = back + 1; *p != '\0' && *p != '.' && n < 8; ++p)
    stem[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  while (n < 8) stem[n++] = '_';
  stem[8] = '\0';
  snprintf(title, static_cast<size_t>(size), "%s.%03d", stem, instance);
  return true;
}

bool RaiseProgramWindow(const char* programPath, int instance) {
  char title[64];
  if (!ProgramWindowTitle(programPath, instance, title, sizeof(title))) return false;
  HWND window = FindWindowA(nullptr, title);
  if (window == 0) return false;
  BringWindowToFront(window);
  return true;
}

bool CloseProgramWindow(const char* programPath, int instance) {
  char title[64];
  if (!ProgramWindowTitle(programPath, instance, title, sizeof(title))) return false;
  HWND window = FindWindowA(nullptr, title);
  if (window == 0) return false;
  SendMessageA(window, WM_CLOSE, 0, 0);
  return true;
}
