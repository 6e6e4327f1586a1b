// The main loop the port layer runs in.
//
// On Linux descriptor watches are all it needs (posted messages and bus
// connections are descriptors too). The program installs a wxWidgets
// backend; headless tests and the command-line tools use the plain poll()
// loop below.
//
// On Windows the main loop is the thread's message loop: window messages,
// socket notifications and posted messages all arrive as messages, and the
// program's loop is wxWidgets' own. There is nothing to install or watch; the
// plain loop is the message pump of headless tests and command-line tools.
#pragma once
#include <functional>

namespace port {

#ifndef _WIN32
enum { WATCH_READ = 1, WATCH_WRITE = 2, WATCH_ERROR = 4 };

// Called on the loop's thread with the WATCH_ bits that are ready.
typedef std::function<void(int fd, int ready)> FdHandler;

class MainLoop {
 public:
  virtual ~MainLoop() {}
  // Starts or replaces the watch of fd for the WATCH_READ/WATCH_WRITE bits.
  virtual void Watch(int fd, int events, FdHandler handler) = 0;
  virtual void Unwatch(int fd) = 0;
};

// Installs the loop the layer uses; existing watches move to it. Null
// reinstalls the plain loop.
void SetMainLoop(MainLoop* loop);
// The loop to watch descriptors in. This is a recorder in front of the
// installed loop (it forwards every call), so that SetMainLoop can move the
// watches made through it; it is not the installed loop object itself.
// Handlers must put up with a wake-up that finds nothing to do.
MainLoop& GetMainLoop();
#endif  // !_WIN32

class PlainLoop
#ifndef _WIN32
    : public MainLoop
#endif
{
 public:
  PlainLoop();
  ~PlainLoop();
#ifndef _WIN32
  void Watch(int fd, int events, FdHandler handler) override;
  void Unwatch(int fd) override;
#endif
  // Repeating timer; returns its id (> 0).
  int AddTimer(int interval_ms, std::function<void()> fn);
  void RemoveTimer(int id);
  // Waits at most timeout_ms (-1: no limit) and runs what is ready; false
  // when nothing ran.
  bool RunOnce(int timeout_ms);
  // Runs until Quit.
  void Run();
  // May be called from any thread.
  void Quit();
  // Runs until done() is true (true) or timeout_ms has passed (false).
  bool RunUntil(const std::function<bool()>& done, int timeout_ms);

 private:
  struct Impl;
  Impl* impl_;
};

// The plain loop of this process (on Linux the default main loop).
PlainLoop& GetPlainLoop();

}  // namespace port
