// Internal joints of the port layer's window messaging: the window table
// (window.cpp), the posted-message queue (postqueue.cpp) and the bus
// (bus.cpp). Not for use outside platform/.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/window.h"

namespace port {
namespace detail {

// --- window table ---
// Runs the window procedure of a window of this process; *found tells
// whether the window exists (the result is 0 when it does not).
LRESULT CallWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* found);
bool IsOwnWindow(HWND hwnd);
// The top-level windows of this process in order of creation.
std::vector<HWND> TopLevelWindows();
// The process that owns a handle, and this process.
pid_t OwnerOf(HWND hwnd);
pid_t SelfPid();

// --- posted messages ---
// Queues a message for the main loop. socketTag >= 0 marks a socket
// notification (dropped again by DropSocketNotifications); afterDispatch runs
// once the message was dispatched (or dropped because its window is gone).
void QueuePosted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int socketTag,
                 std::function<void()> afterDispatch);
void DropSocketNotifications(int socketTag);
// Sets up the queue's wake descriptor and its watch (done on the loop's
// thread when the first window is created, so that later posts from other
// threads only queue and signal).
void EnsurePostQueue();

// --- bus ---
// Starts listening on this process's bus socket (once); false when the bus
// cannot be used (windows then work within this process only).
bool EnsureBusListener();
// How long a send waits for another process: without end (timeoutMs < 0),
// or timeoutMs for each process. abortIfHung: a process that still owes the
// answer to an earlier send that ran out of time is not waited for.
struct SendLimit {
  int64_t timeoutMs = -1;
  bool abortIfHung = false;
};
// Sends one message to a window of another process and waits for its result.
// False (and *result 0) when the process cannot be reached, the connection
// breaks or the limit passes first.
bool BusSend(pid_t pid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
             const SendLimit& limit, LRESULT* result);
// Sends the message to every other process on the bus, one after the other.
void BusBroadcast(UINT msg, WPARAM wParam, LPARAM lParam, const SendLimit& limit);
// True when a process of the bus (its socket file) is present.
bool BusHasProcess(pid_t pid);

}  // namespace detail
}  // namespace port
