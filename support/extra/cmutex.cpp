/*
 * Wraps a Windows critical section: Create initialises it, Lock and Unlock enter and leave it, and
 * Destroy, not the destructor, deletes it.
 */
#include "support/extra/cmutex.h"

#include <cstring>

cmutex::cmutex() { memset(&section_, 0, sizeof(section_)); }

cmutex::~cmutex() {}

bool cmutex::Create() { return InitializeCriticalSectionAndSpinCount(&section_, 1024) != 0; }

void cmutex::Destroy() { DeleteCriticalSection(&section_); }

void cmutex::Lock() { EnterCriticalSection(&section_); }

void cmutex::Unlock() { LeaveCriticalSection(&section_); }

uint32_t cmutex::LastError() { return GetLastError(); }
