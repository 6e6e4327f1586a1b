/*
 * Reports isolation only when ZV_IN_NETNS is set and every listed interface is named "lo"; a
 * failed listing answers false.
 */
#include "tests/ciac/isolatednetns.h"

#include <net/if.h>

#include <cstdlib>
#include <cstring>

bool InIsolatedNamespace() {
  if (!getenv("ZV_IN_NETNS")) return false;
  struct if_nameindex* list = if_nameindex();
  if (!list) return false;
  bool onlyLoopback = true;
  for (struct if_nameindex* i = list; i->if_index != 0; ++i)
    if (strcmp(i->if_name, "lo") != 0) onlyLoopback = false;
  if_freenameindex(list);
  return onlyLoopback;
}
