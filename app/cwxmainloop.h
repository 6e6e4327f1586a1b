// The port layer's main loop on top of wxWidgets: every descriptor the port
// layer watches (sockets of the TCP transport, the bus socket, posted-message
// pipes) becomes a wxWidgets event loop source. Sources added through the
// static wxEventLoopBase::AddSourceForFD are watched by every event loop, the
// nested loops of modal message boxes included, so socket notifications and
// bus messages keep flowing while a message box is open.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/mainloop.h"

class wxEventLoopSource;

class cwxmainloop : public port::MainLoop {
 public:
  cwxmainloop();
  ~cwxmainloop() override;

  void Watch(int fd, int events, port::FdHandler handler) override;
  void Unwatch(int fd) override;

  // Number of descriptors being watched (for tests).
  size_t WatchCount() const { return m_watches.size(); }
  bool IsWatching(int fd) const { return m_watches.count(fd) != 0; }

 private:
  class cwatch;
  friend class cwatch;

  void Dispatch(cwatch* watch, int ready);
  void Retire(cwatch* watch);
  void ScheduleRelease();
  void ReleaseRetired();

  std::map<int, cwatch*> m_watches;
  // Watches removed while wxWidgets may still call them; freed from the
  // event loop afterwards.
  std::vector<cwatch*> m_retired;
  bool m_releaseScheduled;
  int m_dispatchDepth;
  // A release still queued on the event loop holds this weakly, and does
  // nothing once the loop object is gone.
  std::shared_ptr<int> m_lifetime;
};
