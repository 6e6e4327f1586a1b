// A lock that one process of a workstation holds at a time, by name; the
// system lets it go when the holder ends, however it ends, and whichever user
// or session it belongs to. On Windows a named mutex seen by every session
// ("Global\\<name>"); on Linux an flock on <prefix>/locks/<name>.lock, so
// that programs on different prefixes (the workstations of the tests) never
// meet. The lock file stays when released:
// removing it would let a later holder lock a file that no longer has a name.
#pragma once
#include <string>

namespace port {

class InstanceLock {
 public:
  enum Result {
    TAKEN,   // this object holds it now
    HELD,    // another holder (another process, or another object) has it
    FAILED,  // neither could be found out: Error() says why
  };

  // `name` is plain: letters, digits, '-' and '_'.
  explicit InstanceLock(const std::string& name);
  // Releases the lock when held.
  ~InstanceLock();

  // Once per object; later calls give the first result again.
  Result Take();
  // Where the lock lives (the mutex's name or the lock file's path).
  const std::string& Where() const { return where_; }
  // Why the lock could not be taken, for FAILED ("" otherwise).
  const std::string& Error() const { return error_; }

 private:
  std::string where_;
  std::string error_;
  bool tried_ = false;
  Result result_ = FAILED;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
};

}  // namespace port
