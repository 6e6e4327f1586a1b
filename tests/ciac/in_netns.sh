#!/bin/sh
# Runs a program inside a new network namespace of its own, which has nothing
# but its own loopback interface, with the limited broadcast address routed
# to that interface: datagrams of the global mode stay inside the namespace
# and never reach a network. Exits 77 (skipped) where user and network
# namespaces or the ip tool are not available.
command -v unshare >/dev/null 2>&1 || exit 77
command -v ip >/dev/null 2>&1 || exit 77
unshare -rn true 2>/dev/null || exit 77
exec unshare -rn sh -c '
  ip link set lo up &&
  ip route add broadcast 255.255.255.255 dev lo table local || exit 77
  ZV_IN_NETNS=1 exec "$@"' sh "$@"
