// The lock as a named mutex of the machine. Only its existence counts: it is
// never owned, and goes with the last handle to it, which the system closes
// when the holder ends. "Global\\" puts it where every session sees it (the
// console's, a remote desktop's, a service's); a session's own "Local\\"
// would let a driver started over remote desktop miss the console's. Unlike
// a file mapping, a mutex needs no privilege to be made there.
#include "platform/instancelock.h"

#include "platform/win/winheaders.h"

namespace port {

InstanceLock::InstanceLock(const std::string& name) : where_("Global\\" + name) {}

InstanceLock::~InstanceLock() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

InstanceLock::Result InstanceLock::Take() {
  if (tried_) return result_;
  tried_ = true;
  HANDLE handle = CreateMutexA(nullptr, FALSE, where_.c_str());
  const DWORD error = GetLastError();
  if (handle != nullptr && error != ERROR_ALREADY_EXISTS) {
    handle_ = handle;
    return result_ = TAKEN;
  }
  if (handle != nullptr) CloseHandle(handle);
  // A mutex made by a process of another user (or an elevated one), in any
  // session, exists too, but this process may not open it.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) return result_ = HELD;
  error_ = "cannot make the mutex " + where_ + ": system error " + std::to_string(error);
  return result_ = FAILED;
}

}  // namespace port
