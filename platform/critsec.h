// Critical sections and the last error. On Linux a critical section is a
// (recursive, as on Windows) mutex.
#pragma once
#ifdef _WIN32
#include "platform/win/winheaders.h"
#else
#include <pthread.h>

#include "platform/wintypes.h"

struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
  bool initialised;
};

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spin);
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
// The calling thread's last system error (errno here).
DWORD GetLastError();
void SetLastError(DWORD code);
#endif  // _WIN32
