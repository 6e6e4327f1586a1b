// The lock as a lock file of the prefix. flock (not fcntl) locks: they belong
// to the open file, so two holders in one process exclude each other as two
// processes do, and a child that inherited nothing (close-on-exec) holds
// nothing.
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace port {

InstanceLock::InstanceLock(const std::string& name)
    : where_(Prefix() + "/locks/" + name + ".lock") {}

InstanceLock::~InstanceLock() {
  // Closing the only descriptor of the open file releases its lock.
  if (fd_ >= 0) close(fd_);
}

InstanceLock::Result InstanceLock::Take() {
  if (tried_) return result_;
  tried_ = true;
  const std::string folder = Prefix() + "/locks";
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    error_ = "cannot make " + folder + ": " + strerror(errno);
    return result_ = FAILED;
  }
  int fd = open(where_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // The file of another user's holder need not be writable by this one; an
  // flock takes any descriptor, so reading is enough to find it held.
  if (fd < 0 && errno == EACCES) fd = open(where_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot open " + where_ + ": " + strerror(errno);
    return result_ = FAILED;
  }
  int status;
  do {
    status = flock(fd, LOCK_EX | LOCK_NB);
  } while (status != 0 && errno == EINTR);
  if (status == 0) {
    fd_ = fd;
    return result_ = TAKEN;
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) return result_ = HELD;
  error_ = "cannot lock " + where_ + ": " + strerror(error);
  return result_ = FAILED;
}

}  // namespace port
