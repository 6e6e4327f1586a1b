// Debugger output and critical sections.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "coretestenv.h"
#include "platform/critsec.h"
#include "platform/debugout.h"
#include "platform/paths.h"

namespace {

class Misc : public coretest {};

TEST_F(Misc, DebugOutputGoesToStandardErrorByteForByte) {
  int after = 0;
  // The lambda sets errno to 1234 before tracing and reads it back after, so any change by
  // OutputDebugStringA shows up. Only the bytes of the two non-empty strings may reach stderr: the
  // empty and null calls add nothing, and no line end is added.
  const std::string written = CaptureStderr([&] {
    errno = 1234;
    OutputDebugStringA("first line\r\n");
    OutputDebugStringA("\x01\x7f\xff no line end");
    OutputDebugStringA("");
    OutputDebugStringA(nullptr);
    after = errno;
  });
  EXPECT_EQ(1234, after) << "tracing must not change the last error";
  EXPECT_EQ("first line\r\n\x01\x7f\xff no line end", written);
}

TEST_F(Misc, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  BOOL other = TRUE;
  // This thread now holds the section three times (two enters and one successful try), so a try
  // from another thread must fail.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  // Three leaves balance the two enters and the successful try; only after the third may another
  // thread take the section.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);

  long counter = 0;
  std::vector<std::thread> threads;
  // Four threads of 20000 increments each reach 80000 only if no two increments overlap.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(80000, counter);
  DeleteCriticalSection(&cs);
  DeleteCriticalSection(&cs);  // a second delete is harmless

  CRITICAL_SECTION plain;
  InitializeCriticalSection(&plain);
  EnterCriticalSection(&plain);
  LeaveCriticalSection(&plain);
  DeleteCriticalSection(&plain);
}

TEST_F(Misc, LastErrorIsTheSystemError) {
  SetLastError(0);
  EXPECT_EQ(0u, GetLastError());
  struct stat st;
  // The mapped path does not exist, so port_stat fails and GetLastError reports the errno value
  // ENOENT.
  EXPECT_EQ(-1, port_stat("c:\\no\\such\\file", &st));
  EXPECT_EQ(static_cast<DWORD>(ENOENT), GetLastError());
  SetLastError(10061);
  EXPECT_EQ(10061u, GetLastError());
}

}  // namespace
