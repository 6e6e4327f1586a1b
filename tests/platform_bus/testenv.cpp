#include "tests/platform_bus/testenv.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace bustest {
namespace {

struct Env {
  std::string root;
  std::string bus;
  pid_t owner;
  Env() {
    char tmpl[] = "/tmp/zv-bus-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = dir;
    bus = root + "/bus";
    mkdir((root + "/prefix").c_str(), 0700);
    mkdir((root + "/home").c_str(), 0700);
    setenv("ZELVANOR_BUS", bus.c_str(), 1);
    setenv("ZELVANOR_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    owner = getpid();
    // Registered before the layer's own exit handler, so it runs after it.
    std::atexit([] {
      Env& e = Get();
      if (getpid() != e.owner) return;
      std::error_code ec;
      std::filesystem::remove_all(e.root, ec);
    });
  }
  static Env& Get();
};

Env& Env::Get() {
  static Env* env = new Env();
  return *env;
}

// Set up before main(), so before any test touches the port layer.
struct Early {
  Early() { Env::Get(); }
} g_early;

}  // namespace

const std::string& Root() { return Env::Get().root; }
const std::string& BusDir() { return Env::Get().bus; }

}  // namespace bustest
