#include "tests/common/testenv.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "tests/common/tempfolder.h"

#ifdef _WIN32
#include "platform/win/winheaders.h"
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

const char kInheritedRoot[] = "ZV_TEST_ROOT";

#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

struct Environment {
  std::string root;
  pid_t owner = 0;  // the process that made the root, 0 when inherited
  bool removed = false;

  Environment() {
#ifdef _WIN32
    // The tests' own sockets are made before (and besides) any code under
    // test, which starts WinSock for itself.
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
#endif
    const char* inherited = getenv(kInheritedRoot);
    if (inherited != nullptr && inherited[0] != '\0') {
      root = inherited;
      const std::string bus = root + "/bus-" + std::to_string(getpid());
      MakeFolder(bus);
      setenv("ZELVANOR_BUS", bus.c_str(), 1);
      return;
    }
    root = MakeTempFolder("");
    if (root.empty()) {
      fprintf(stderr, "cannot make the test's temporary folder: %s\n", strerror(errno));
      abort();
    }
    owner = getpid();
    for (const char* sub : {"/prefix", "/bus", "/home"}) MakeFolder(root + sub);
    setenv(kInheritedRoot, root.c_str(), 1);
    setenv("ZELVANOR_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (root + "/bus").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("CC_ROOT");
    unsetenv("CC_SYSTEM");
    // Registered before the port layer's own exit handlers (the bus removes
    // its socket file at exit), so it runs after them.
    atexit(RemoveTestRoot);
  }
};

// Never destroyed: exit handlers and late destructors may still ask for it.
Environment& Env() {
  static Environment* env = new Environment();
  return *env;
}

}  // namespace

namespace testenv_detail {
bool EnvironmentReady() {
  Env();
  return true;
}
}  // namespace testenv_detail

const std::string& TestRoot() { return Env().root; }

void RemoveTestRoot() {
  Environment& env = Env();
  // Forked children (death tests in the "fast" style) end with exit handlers
  // of their own: the root stays for the process that made it.
  if (env.removed || env.owner != getpid()) return;
  env.removed = true;
  if (chdir("/") == 0) RemoveTree(env.root);
}

std::string MakeTestFolder(const char* name) {
  static std::atomic<int> counter(0);
  const std::string path = TestRoot() + "/" + name + "-" + std::to_string(++counter);
  MakeFolder(path);
  return path;
}

#ifdef _WIN32

std::string TestDriveC() {
  // A throwaway drive c: is used as Linux uses the prefix.
  if (MayUseFixedDriveC()) return "c:";
  const char* prefix = getenv("ZELVANOR_PREFIX");
  const std::string drive = std::string(prefix != nullptr ? prefix : TestRoot().c_str()) +
                            "\\drive_c";
  // As the Linux port layer makes it: with a Windows folder.
  MakeNativeFolders(drive + "\\windows");
  return drive;
}

std::string TestDriveCNative() { return TestDriveC(); }

bool MayUseFixedDriveC() {
  const char* scratch = getenv("ZV_TEST_SCRATCH_DRIVE_C");
  return scratch != nullptr && strcmp(scratch, "1") == 0;
}

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#else

std::string TestDriveC() { return "c:"; }

std::string TestDriveCNative() { return port::Prefix() + "/drive_c"; }

bool MayUseFixedDriveC() { return true; }

#endif

void MakeNativeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || strchr(kSeparators, path[i]) != nullptr)
      MakeFolder(path.substr(0, i));
  }
}

std::string ReadNativeFile(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadNativeTextFile(const std::string& path, bool* exists) {
  std::string text = ReadNativeFile(path, exists);
#ifdef _WIN32
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  text.swap(lines);
#endif
  return text;
}

void WriteNativeFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.find_last_of(kSeparators);
  if (slash != std::string::npos && slash > 0) MakeNativeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool NativeExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

#ifdef _WIN32

namespace {

// OutputDebugStringA raises this exception for a debugger; a vectored
// handler sees it first, in the writing thread, and lets it go on.
LONG CALLBACK CopyDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 &&
      record->ExceptionInformation[0] > 0) {
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    // The length counts the terminator.
    const unsigned length = static_cast<unsigned>(record->ExceptionInformation[0] - 1);
    fflush(stderr);
    if (text != nullptr && length > 0) _write(2, text, length);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Runs fn with debugger output copied to standard error.
void RunWithDebugOutputOnStderr(const std::function<void()>& fn) {
  void* handler = AddVectoredExceptionHandler(1, CopyDebugOutput);
  fn();
  if (handler != nullptr) RemoveVectoredExceptionHandler(handler);
}

}  // namespace

#else

namespace {

// Debugger output goes to standard error on Linux anyway.
void RunWithDebugOutputOnStderr(const std::function<void()>& fn) { fn(); }

}  // namespace

#endif

std::string CaptureStderr(const std::function<void()>& fn) {
  static std::atomic<int> counter(0);
  const std::string path = TestRoot() + "/stderr-" + std::to_string(getpid()) + "-" +
                           std::to_string(++counter) + ".txt";
  fflush(stderr);
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0600);
  const int saved = file >= 0 ? dup(STDERR_FILENO) : -1;
  if (saved < 0 || dup2(file, STDERR_FILENO) < 0) {
    ADD_FAILURE() << "cannot send standard error to " << path;
    if (saved >= 0) close(saved);
    if (file >= 0) close(file);
    fn();
    return std::string();
  }
  RunWithDebugOutputOnStderr(fn);
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::string text;
  lseek(file, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(file, buffer, sizeof(buffer))) > 0) text.append(buffer, n);
  close(file);
  unlink(path.c_str());
  return text;
}

std::vector<std::string> CaptureStderrLines(const std::function<void()>& fn) {
  const std::string text = CaptureStderr(fn);
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
