// Placeholder until the bus is in: windows work within this process.
#include "platform/windowinternal.h"

namespace port {
std::string BusDirectory() { return std::string(); }
void CloseBus() {}
namespace detail {
bool EnsureBusListener() { return false; }
LRESULT BusSend(pid_t, HWND, UINT, WPARAM, LPARAM) { return 0; }
void BusBroadcast(UINT, WPARAM, LPARAM) {}
bool BusHasProcess(pid_t) { return false; }
}  // namespace detail
}  // namespace port
