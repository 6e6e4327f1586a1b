/*
 * Reports the library version as a number and, when asked, as text.
 */
#include "support/libversion.h"

#include <cstdio>

int GetLibraryVersion(char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) snprintf(buffer, size, "%s", "1.00.111-A");
  return LIBRARY_VERSION;
}
