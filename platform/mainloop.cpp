// The main-loop registry. Everything in the port layer watches descriptors
// through GetMainLoop(), which is a thin recorder in front of the installed
// loop: it remembers every watch so that installing another loop (the
// wxWidgets backend, after the layer may already have watched its bus socket
// or a wake descriptor) can move them over without the owners noticing.
#include <map>
#include <mutex>

#include "platform/mainloop.h"

namespace port {
namespace {

struct WatchRecord {
  int events;
  FdHandler handler;
};

class RegistryLoop : public MainLoop {
 public:
  RegistryLoop() : current_(nullptr) {}

  void Watch(int fd, int events, FdHandler handler) override {
    if (fd < 0) return;
    watches_[fd] = WatchRecord{events, handler};
    Current()->Watch(fd, events, handler);
  }

  void Unwatch(int fd) override {
    auto it = watches_.find(fd);
    if (it != watches_.end()) watches_.erase(it);
    Current()->Unwatch(fd);
  }

  void Install(MainLoop* loop) {
    MainLoop* old = Current();
    MainLoop* next = loop ? loop : &GetPlainLoop();
    if (next == old) return;
    // Copy first: a backend may call back into the layer while watching.
    std::map<int, WatchRecord> moving = watches_;
    for (auto& entry : moving) old->Unwatch(entry.first);
    current_ = next;
    for (auto& entry : moving) next->Watch(entry.first, entry.second.events, entry.second.handler);
  }

 private:
  MainLoop* Current() {
    if (!current_) current_ = &GetPlainLoop();
    return current_;
  }

  MainLoop* current_;
  std::map<int, WatchRecord> watches_;
};

RegistryLoop& Registry() {
  // Never destroyed: watches may be dropped from atexit handlers.
  static RegistryLoop* registry = new RegistryLoop();
  return *registry;
}

}  // namespace

void SetMainLoop(MainLoop* loop) { Registry().Install(loop); }

MainLoop& GetMainLoop() { return Registry(); }

}  // namespace port
