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

#include "tests/common/tempfolder.h"

namespace {

const char kInheritedRoot[] = "ZV_TEST_ROOT";

struct Environment {
  std::string root;
  pid_t owner = 0;  // the process that made the root, 0 when inherited
  bool removed = false;

  Environment() {
    const char* inherited = getenv(kInheritedRoot);
    if (inherited != nullptr && inherited[0] != '\0') {
      root = inherited;
      const std::string bus = root + "/bus-" + std::to_string(getpid());
      mkdir(bus.c_str(), 0700);
      setenv("ZELVANOR_BUS", bus.c_str(), 1);
      return;
    }
    std::string pattern = TempFolderPattern("");
    if (mkdtemp(&pattern[0]) == nullptr) {
      fprintf(stderr, "cannot make the test's temporary folder %s: %s\n", pattern.c_str(),
              strerror(errno));
      abort();
    }
    root = pattern;
    owner = getpid();
    for (const char* sub : {"/prefix", "/bus", "/home"}) mkdir((root + sub).c_str(), 0700);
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
  mkdir(path.c_str(), 0700);
  return path;
}

void MakeNativeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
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

void WriteNativeFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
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

std::string CaptureStderr(const std::function<void()>& fn) {
  static std::atomic<int> counter(0);
  const std::string path = TestRoot() + "/stderr-" + std::to_string(getpid()) + "-" +
                           std::to_string(++counter) + ".txt";
  fflush(stderr);
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int saved = file >= 0 ? dup(STDERR_FILENO) : -1;
  if (saved < 0 || dup2(file, STDERR_FILENO) < 0) {
    ADD_FAILURE() << "cannot send standard error to " << path;
    if (saved >= 0) close(saved);
    if (file >= 0) close(file);
    fn();
    return std::string();
  }
  fn();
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
