#include "app/cwxmainloop.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <poll.h>

// One watched descriptor: the wxWidgets source and the port layer's handler.
// wxGTK may call OnReadWaiting, OnWriteWaiting and OnExceptionWaiting one
// after another for one wake-up; a handler that unwatches its own descriptor
// in the first call must not have the later calls land on freed memory, so a
// removed watch is only marked inactive and freed later.
class cwxmainloop::cwatch : public wxEventLoopSourceHandler {
 public:
  cwatch(cwxmainloop* loop, int fd, int events, port::FdHandler handler)
      : m_loop(loop), m_fd(fd), m_events(events), m_handler(handler), m_source(nullptr),
        m_active(true) {}

  void OnReadWaiting() override { Fire(); }
  void OnWriteWaiting() override { Fire(); }
  void OnExceptionWaiting() override { Fire(); }

  // wxGTK splits one wake-up into separate read/write/exception calls and
  // reports a hang-up as "read waiting". The port layer expects one call
  // with every ready bit, as its plain poll() loop makes them, so the
  // descriptor's state is read afresh and reported the same way. A later
  // call of the same wake-up finds what the handler left (often nothing).
  void Fire() {
    if (!m_active) return;
    pollfd p{};
    p.fd = m_fd;
    if (m_events & port::WATCH_READ) p.events |= POLLIN;
    if (m_events & port::WATCH_WRITE) p.events |= POLLOUT;
    if (poll(&p, 1, 0) <= 0) return;
    int ready = 0;
    if ((p.revents & POLLIN) && (m_events & port::WATCH_READ)) ready |= port::WATCH_READ;
    if ((p.revents & POLLOUT) && (m_events & port::WATCH_WRITE)) ready |= port::WATCH_WRITE;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      ready |= port::WATCH_ERROR;
      if ((p.revents & POLLHUP) && (m_events & port::WATCH_READ)) ready |= port::WATCH_READ;
    }
    if (!ready) return;
    m_loop->Dispatch(this, ready);
    // A descriptor closed without being unwatched would wake us for ever.
    if ((p.revents & POLLNVAL) && m_active) m_loop->Unwatch(m_fd);
  }

  cwxmainloop* m_loop;
  int m_fd;
  int m_events;
  port::FdHandler m_handler;
  wxEventLoopSource* m_source;
  bool m_active;
};

cwxmainloop::cwxmainloop()
    : m_releaseScheduled(false), m_dispatchDepth(0), m_lifetime(std::make_shared<int>(0)) {}

cwxmainloop::~cwxmainloop() {
  for (auto& entry : m_watches) Retire(entry.second);
  m_watches.clear();
  ReleaseRetired();
}

void cwxmainloop::Watch(int fd, int events, port::FdHandler handler) {
  if (fd < 0) return;
  Unwatch(fd);
  if ((events & (port::WATCH_READ | port::WATCH_WRITE)) == 0) return;

  cwatch* watch = new cwatch(this, fd, events, handler);
  int flags = wxEVENT_SOURCE_EXCEPTION;
  if (events & port::WATCH_READ) flags |= wxEVENT_SOURCE_INPUT;
  if (events & port::WATCH_WRITE) flags |= wxEVENT_SOURCE_OUTPUT;
  watch->m_source = wxEventLoopBase::AddSourceForFD(fd, watch, flags);
  if (!watch->m_source) {
    delete watch;
    return;
  }
  m_watches[fd] = watch;
}

void cwxmainloop::Unwatch(int fd) {
  auto it = m_watches.find(fd);
  if (it == m_watches.end()) return;
  cwatch* watch = it->second;
  m_watches.erase(it);
  Retire(watch);
}

void cwxmainloop::Retire(cwatch* watch) {
  watch->m_active = false;
  // Removing the source stops further wake-ups; removing a GLib source from
  // inside its own dispatch is allowed.
  delete watch->m_source;
  watch->m_source = nullptr;
  m_retired.push_back(watch);
  // wxGTK may still call this handler for the rest of the current wake-up,
  // so it is freed from the event loop once the wake-up is over.
  ScheduleRelease();
}

void cwxmainloop::ScheduleRelease() {
  if (m_releaseScheduled || m_retired.empty() || !wxTheApp) return;
  m_releaseScheduled = true;
  std::weak_ptr<int> alive = m_lifetime;
  wxTheApp->CallAfter([this, alive] {
    if (alive.expired()) return;
    m_releaseScheduled = false;
    // A nested event loop inside a handler (a modal box) may run this while
    // that handler's watch is still on the stack: wait for it to return.
    if (m_dispatchDepth == 0) ReleaseRetired();
  });
}

void cwxmainloop::ReleaseRetired() {
  std::vector<cwatch*> retired;
  retired.swap(m_retired);
  for (cwatch* watch : retired) delete watch;
}

void cwxmainloop::Dispatch(cwatch* watch, int ready) {
  // Keep the handler alive for the call even if it unwatches itself.
  port::FdHandler handler = watch->m_handler;
  ++m_dispatchDepth;
  handler(watch->m_fd, ready);
  --m_dispatchDepth;
  if (m_dispatchDepth == 0) ScheduleRelease();
}
