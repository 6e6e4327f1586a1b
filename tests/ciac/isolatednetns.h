// Whether this test runs inside the network namespace that
// tests/ciac/in_netns.sh made for it: one with no interface but its own
// loopback, where a datagram to 255.255.255.255 cannot leave the machine.
#pragma once

bool InIsolatedNamespace();
