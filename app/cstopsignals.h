// The Linux counterpart of the close requests that Windows sends to a
// program's window when the session ends: SIGTERM, SIGINT and SIGHUP. They
// are turned into a call on the GUI thread (through the port layer's main
// loop), so that the driver leaves the way a closed window does, through
// Shutdown.
#pragma once
#include <functional>

class cstopsignals {
 public:
  // Installs the handlers once; onStop runs on the loop's thread.
  static bool Install(std::function<void()> onStop);
};
