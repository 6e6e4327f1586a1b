// Hidden windows and window messages, in-process and across processes. On
// Windows these are user32's own; what follows is the Linux form.
//
// A handle is (pid << 8) | n, n = 1..255 in order of creation in a process;
// every window is top-level. SendMessageA to a window of this process runs its
// window procedure directly; to another process it goes over the bus (a Unix
// socket per process in the bus directory) and waits for the result, serving
// messages sent to this process meanwhile (nested, as Windows does). Posted
// messages and timers wait during such a send. HWND_BROADCAST reaches every
// top-level window of every process on the bus, this one included, one
// process after the other. SendMessageTimeoutA bounds the wait for each other
// process, so that one that hangs cannot hold up the sender.
#pragma once
#ifdef _WIN32
#include "platform/win/winheaders.h"

namespace port {

// Windows carries window messages between processes itself: there is no bus
// socket to remove on the way out.
inline void CloseBus() {}

}  // namespace port
#else
#include <string>

#include "platform/wintypes.h"

#define HWND_BROADCAST ((HWND)0xFFFF)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_COPYDATA 0x004A
#define WM_USER 0x0400

#define SMTO_NORMAL 0x0000
#define SMTO_ABORTIFHUNG 0x0002

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPEDWINDOW 0x00CF0000
#define WS_EX_LEFT 0x00000000
#define SW_HIDE 0
#define SW_SHOW 5
#define COLOR_BTNFACE 15
#define GWLP_USERDATA (-21)

// Window procedures are stdcall on 32-bit Windows, and the code says so with
// CALLBACK; this system has one calling convention.
#define CALLBACK
typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// lParam of WM_CREATE points at one of these.
struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  void* lpData;
};

// Registering a class twice (same name) succeeds and returns the same atom.
ATOM RegisterClassA(const WNDCLASSA* wc);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindow(HWND hwnd);
// Extra window words: index 0 is the first pointer-sized word given by
// cbWndExtra; GWLP_USERDATA is a separate word every window has.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns 0 when the target cannot be reached, its process ends or breaks the
// connection before answering, or (across processes) WM_COPYDATA carries more
// than 65496 bytes, which a bus frame cannot hold. WM_CREATE is never taken
// from another process.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageA that waits at most timeoutMs for another process's answer
// (for HWND_BROADCAST: for each process) and serves sent messages meanwhile,
// as SMTO_NORMAL does on Windows. A process that does not answer in time is
// left to answer into nothing: its message still runs when it gets to it.
// With SMTO_ABORTIFHUNG a process that still owes the answer to an earlier
// send that ran out of time appears hung and is not waited for at all.
// Returns nonzero when the message was answered (always for a broadcast,
// whose results are not kept), 0 when it ran out of time, could not be
// delivered or flags holds anything else than the two above; *result gets
// the answer (0 for a broadcast and on failure).
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result);
// Only to windows of this process; dispatched later by the main loop, in
// order of posting. May be called from any thread once a window exists.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Windows of this process only (titles do not cross the bus).
HWND FindWindowA(const char* className, const char* title);
HINSTANCE GetModuleHandleA(const char* name);
DWORD GetCurrentProcessId();

namespace port {

// The bus directory in use: $ZELVANOR_BUS, $XDG_RUNTIME_DIR/zelvanor-bus or
// /tmp/zelvanor-bus-<uid>; created with mode 0700.
std::string BusDirectory();
// Removes this process's bus socket (also done at normal exit).
void CloseBus();

}  // namespace port
#endif  // _WIN32
