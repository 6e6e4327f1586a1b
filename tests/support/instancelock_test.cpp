// The lock that keeps a second driver for a device off a workstation: one
// holder at a time, in one process or across processes, and the system lets
// it go with its holder, however the holder ends.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/instancelock.h"
#include "tests/common/testenv.h"

namespace {

// Named for this process: on Windows the names are the whole machine's,
// which other test programs share.
std::string Name(const char* what) {
  return std::string("zv-locktest-") + std::to_string(getpid()) + "-" + what;
}

TEST(InstanceLock, OneHolderAtATimeUntilItReleases) {
  std::unique_ptr<port::InstanceLock> first(new port::InstanceLock(Name("device")));
  ASSERT_EQ(first->Take(), port::InstanceLock::TAKEN) << first->Error();
  EXPECT_EQ(first->Take(), port::InstanceLock::TAKEN);  // asked again: still its own

  port::InstanceLock second(Name("device"));
  EXPECT_EQ(second.Take(), port::InstanceLock::HELD);
  EXPECT_EQ(second.Error(), "");
  port::InstanceLock other(Name("other-device"));
  EXPECT_EQ(other.Take(), port::InstanceLock::TAKEN) << other.Error();

  first.reset();
  port::InstanceLock third(Name("device"));
  EXPECT_EQ(third.Take(), port::InstanceLock::TAKEN) << third.Error();
}

TEST(InstanceLockDeathTest, AHolderThatCrashesLetsItGo) {
  const std::string name = Name("crash");
  EXPECT_DEATH(
      {
        port::InstanceLock lock(name);
        if (lock.Take() == port::InstanceLock::TAKEN) fprintf(stderr, "taken\n");
        abort();
      },
      "taken");
  port::InstanceLock next(name);
  EXPECT_EQ(next.Take(), port::InstanceLock::TAKEN) << next.Error();
}

#ifdef _WIN32
// Held by a driver of another session or another user: the mutex is in the
// namespace every session shares, and one this process may not open (as
// another user's is) still counts as there.
TEST(InstanceLock, AMutexOfAnySessionOrUserCountsAsHeld) {
  ACL emptyAcl;
  ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION));
  SECURITY_DESCRIPTOR nobody;
  ASSERT_TRUE(InitializeSecurityDescriptor(&nobody, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&nobody, TRUE, &emptyAcl, FALSE));
  SECURITY_ATTRIBUTES closed = {sizeof closed, &nobody, FALSE};
  const struct {
    const char* what;
    SECURITY_ATTRIBUTES* security;
  } holders[] = {{"open", nullptr}, {"closed", &closed}};
  for (const auto& h : holders) {
    SCOPED_TRACE(h.what);
    const std::string name = Name(h.what);
    HANDLE holder = CreateMutexA(h.security, FALSE, ("Global\\" + name).c_str());
    ASSERT_NE(holder, nullptr) << GetLastError();
    if (h.security) {
      // Windows closes the holder's mutex to this process, so the lock
      // hears "access denied". Wine grants the access all the same, and
      // the lock then hears "already exists": the answer it counts as held
      // too, but not the one this case is about.
      HANDLE again = OpenMutexA(SYNCHRONIZE, FALSE, ("Global\\" + name).c_str());
      if (again) {
        CloseHandle(again);
        printf("note: this system opens a mutex whose access list is empty (Wine does): "
               "the access-denied answer is not made here\n");
      } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      }
    }
    port::InstanceLock lock(name);
    EXPECT_EQ(lock.Take(), port::InstanceLock::HELD) << lock.Error();
    EXPECT_EQ(lock.Where(), "Global\\" + name);
    CloseHandle(holder);
    port::InstanceLock later(name);
    EXPECT_EQ(later.Take(), port::InstanceLock::TAKEN) << later.Error();
  }
}
#else
// Held by another user of the workstation: the lock file its driver made is
// not this user's to write, and is found held all the same.
TEST(InstanceLock, AnotherUsersHolderCountsAsHeld) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  const std::string name = Name("user");  // this process's, also in the child
  port::InstanceLock first(name);
  ASSERT_EQ(first.Take(), port::InstanceLock::TAKEN) << first.Error();
  // As a umask of 022 leaves them: others may read and enter, not write
  // (the test's own folders; the temporary root is made for this user only).
  std::string path = first.Where();
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  while (path.size() > TestRoot().size() && path.compare(0, TestRoot().size(), TestRoot()) == 0) {
    path.resize(path.rfind('/'));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    port::InstanceLock second(name);
    const port::InstanceLock::Result result = second.Take();
    if (result == port::InstanceLock::FAILED) fprintf(stderr, "%s\n", second.Error().c_str());
    _exit(result == port::InstanceLock::HELD ? 0 : 1 + result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken, 3: failed, 10: could not become another user";
}

// Not held, not free: the caller hears why (a folder where the lock file
// should be stands for any file that cannot be opened).
TEST(InstanceLock, ALockFileThatCannotBeOpenedFailsWithTheReason) {
  port::InstanceLock lock(Name("blocked"));
  MakeNativeFolders(lock.Where());
  EXPECT_EQ(lock.Take(), port::InstanceLock::FAILED);
  EXPECT_NE(lock.Error().find(lock.Where()), std::string::npos) << lock.Error();
  EXPECT_NE(lock.Error().find("directory"), std::string::npos) << lock.Error();
}
#endif

}  // namespace
