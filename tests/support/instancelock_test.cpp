// The lock that keeps a second driver for a device off a workstation: one
// holder at a time, in one process or across processes, and the system lets
// it go with its holder, however the holder ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/instancelock.h"
#include "tests/common/testenv.h"

namespace {

// Named for this process: on Windows the names are the whole session's,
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

#ifndef _WIN32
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
