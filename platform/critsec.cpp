// Critical sections are recursive mutexes: on Windows the owning thread may
// enter a critical section again without blocking itself.
#include "platform/critsec.h"

#include <cerrno>

// The spin count is ignored. The recursive type lets the owning thread enter again, and a failure
// code is put in errno so GetLastError reports it.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spin) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->initialised = (rc == 0);
  if (rc != 0) errno = rc;
  return rc == 0 ? TRUE : FALSE;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  InitializeCriticalSectionAndSpinCount(cs, 0);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  // The flag makes deleting a section that failed to initialise, or was already deleted, do
  // nothing.
  if (!cs->initialised) return;
  pthread_mutex_destroy(&cs->mutex);
  cs->initialised = false;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  pthread_mutex_lock(&cs->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  pthread_mutex_unlock(&cs->mutex);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}

// Because this reads errno, any later C library call on the thread may overwrite the value.
DWORD GetLastError() {
  return static_cast<DWORD>(errno);
}

void SetLastError(DWORD code) {
  errno = static_cast<int>(code);
}
