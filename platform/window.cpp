// Window classes and hidden windows of this process, and the entry points of
// window messaging. Windows live in a table of this process; a handle is
// (pid << 8) | n so that other processes on the bus can name them.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/windowinternal.h"

namespace {

// Keeps the window classes and the windows of this process in two tables behind one mutex, and
// routes window messages by handle. A handle is (pid << 8) | n with n in 1..255, so one process
// can hold at most 255 windows at once, and the pid recovered from a handle decides the path: the
// process's own windows are called directly, any other pid goes over the bus. Window procedures
// are always called with the lock released, so they may create, destroy or message windows
// themselves. A broadcast reaches this process's windows in creation order before the bus; posts
// are queued only for this process's windows.
struct WindowClass {
  ATOM atom;
  WNDCLASSA wc;
  std::string name;
};

// One live window, keyed by its handle; the procedure is copied from the class when the window is
// made, so it never changes afterwards.
struct Window {
  HWND hwnd;
  uint64_t order;  // creation order, for broadcasts
  WNDPROC proc;
  std::string className;
  std::string title;
  std::vector<unsigned char> extra;  // cbWndExtra bytes, indexed by byte offset
  LONG_PTR userData;
  bool visible;
};

// The table may be looked at from another thread (PostMessageA); window
// procedures are never called with the lock held.
std::mutex g_mu;
// Made on the heap and never freed, so the table is still there while static objects are being
// destroyed.
std::vector<WindowClass>& Classes() {
  static std::vector<WindowClass>* classes = new std::vector<WindowClass>();
  return *classes;
}
std::map<HWND, Window>& Windows() {
  static std::map<HWND, Window>* windows = new std::map<HWND, Window>();
  return *windows;
}
// Each newly registered class takes the next atom; atoms are never reused.
ATOM g_nextAtom = 0xC000;
// Numbering resumes after the last number given out, so a freed number is taken again only after
// the rest of 1..255 has been tried.
unsigned g_lastNumber = 0;
uint64_t g_nextOrder = 1;

char g_moduleMarker;

// Class names match regardless of case; the first match wins, and a null name matches nothing.
const WindowClass* FindClassLocked(const char* name) {
  if (!name) return nullptr;
  for (const WindowClass& c : Classes())
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// The next free window number 1..255, counting on from the last one given.
int NextNumberLocked(pid_t pid) {
  // From 255 the next number is 255 % 255 + 1 = 1; 255 tries test each number once, so 0 means
  // every number is in use.
  for (int tries = 0; tries < 255; ++tries) {
    g_lastNumber = g_lastNumber % 255 + 1;
    // For pid 1234 and number 3 the handle is 1234 << 8 | 3 = 315907.
    HWND h = (static_cast<HWND>(pid) << 8) | g_lastNumber;
    if (Windows().find(h) == Windows().end()) return static_cast<int>(g_lastNumber);
  }
  return 0;
}

}  // namespace

namespace port {
namespace detail {

pid_t SelfPid() { return getpid(); }

// Drops the low 8 bits that hold the window number: 315907 >> 8 = 1234.
pid_t OwnerOf(HWND hwnd) { return static_cast<pid_t>(hwnd >> 8); }

bool IsOwnWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mu);
  return Windows().count(hwnd) != 0;
}

// Only the procedure pointer is read under the lock, and the call is made after it is released.
// found tells a missing window apart from a procedure that answered 0.
LRESULT CallWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* found) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Windows().find(hwnd);
    if (it != Windows().end()) proc = it->second.proc;
  }
  if (found) *found = proc != nullptr;
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// A snapshot sorted by creation order; windows made or destroyed after it is taken are not
// reflected.
std::vector<HWND> TopLevelWindows() {
  std::vector<std::pair<uint64_t, HWND>> list;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto& entry : Windows()) list.push_back(std::make_pair(entry.second.order, entry.first));
  }
  std::sort(list.begin(), list.end());
  std::vector<HWND> result;
  for (auto& item : list) result.push_back(item.second);
  return result;
}

}  // namespace detail
}  // namespace port

using port::detail::CallWindow;

// Returns 0 without a name or procedure, or when the extra bytes fall outside 0..40960.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpszClassName[0] || !wc->lpfnWndProc) return 0;
  if (wc->cbWndExtra < 0 || wc->cbWndExtra > 40 * 1024) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  // Registered before: the class stays as it was, and its atom is returned.
  if (const WindowClass* existing = FindClassLocked(wc->lpszClassName)) return existing->atom;
  WindowClass c;
  c.atom = g_nextAtom++;
  c.wc = *wc;
  c.name = wc->lpszClassName;
  // The name survives in c.name.
  c.wc.lpszClassName = nullptr;  // never keep the caller's pointers
  c.wc.lpszMenuName = nullptr;
  Classes().push_back(c);
  return c.atom;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  HWND hwnd = 0;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    const WindowClass* c = FindClassLocked(className);
    if (!c) return 0;
    pid_t pid = port::detail::SelfPid();
    int n = NextNumberLocked(pid);
    if (n == 0) return 0;  // 255 windows exist already
    hwnd = (static_cast<HWND>(pid) << 8) | static_cast<HWND>(n);
    Window w;
    w.hwnd = hwnd;
    w.order = g_nextOrder++;
    w.proc = c->wc.lpfnWndProc;
    w.className = c->name;
    w.title = title ? title : "";
    w.extra.assign(static_cast<size_t>(c->wc.cbWndExtra), 0);
    w.userData = 0;
    w.visible = false;
    Windows()[hwnd] = w;
  }
  // The window is reachable from other processes once it exists; a bus that
  // cannot be opened leaves it usable within this process.
  port::detail::EnsureBusListener();
  port::detail::EnsurePostQueue();

  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // -1 from WM_CREATE destroys the window, WM_DESTROY included, and yields no handle.
  LRESULT r = CallWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), nullptr);
  if (r == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (!port::detail::IsOwnWindow(hwnd)) return 0;  // destroyed during WM_CREATE
  return hwnd;
}

// WM_DESTROY reaches the procedure while the window is still in the table, so it can still read
// its words; if the procedure destroyed the window itself, erase finds nothing and the result is
// FALSE.
BOOL DestroyWindow(HWND hwnd) {
  if (!port::detail::IsOwnWindow(hwnd)) return FALSE;
  CallWindow(hwnd, WM_DESTROY, 0, 0, nullptr);
  std::lock_guard<std::mutex> lock(g_mu);
  return Windows().erase(hwnd) ? TRUE : FALSE;
}

// Returns the visibility before the call; any command other than SW_HIDE counts as shown.
BOOL ShowWindow(HWND hwnd, int cmd) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Windows().find(hwnd);
  if (it == Windows().end()) return FALSE;
  BOOL was = it->second.visible ? TRUE : FALSE;
  it->second.visible = cmd != SW_HIDE;
  return was;
}

BOOL IsWindow(HWND hwnd) {
  // A handle carrying this process's pid that is missing from the table is a destroyed window.
  if (hwnd == 0 || hwnd == HWND_BROADCAST) return FALSE;
  if (port::detail::IsOwnWindow(hwnd)) return TRUE;
  pid_t owner = port::detail::OwnerOf(hwnd);
  if (owner == port::detail::SelfPid()) return FALSE;
  // Another process's windows are not known here; its presence on the bus is
  // the best answer there is.
  return port::detail::BusHasProcess(owner) ? TRUE : FALSE;
}

// GWLP_USERDATA has its own field; any other index is a byte offset into the extra bytes, copied
// through scratch because it need not be aligned. With 16 extra bytes and an 8-byte LONG_PTR,
// index 8 is valid and index 9 is not (9 + 8 > 16).
static LONG_PTR* ExtraWordLocked(HWND hwnd, int index, LONG_PTR* scratch) {
  auto it = Windows().find(hwnd);
  if (it == Windows().end()) return nullptr;
  if (index == GWLP_USERDATA) return &it->second.userData;
  std::vector<unsigned char>& extra = it->second.extra;
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > extra.size()) return nullptr;
  std::memcpy(scratch, extra.data() + index, sizeof(LONG_PTR));
  return scratch;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(g_mu);
  LONG_PTR scratch = 0;
  LONG_PTR* word = ExtraWordLocked(hwnd, index, &scratch);
  if (!word) return 0;
  LONG_PTR previous = *word;
  // A word taken from the extra bytes must be copied back; scratch is only a copy.
  if (word == &scratch)
    std::memcpy(Windows()[hwnd].extra.data() + index, &value, sizeof(LONG_PTR));
  else
    *word = value;
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(g_mu);
  LONG_PTR scratch = 0;
  LONG_PTR* word = ExtraWordLocked(hwnd, index, &scratch);
  return word ? *word : 0;
}

// WM_CLOSE destroys the window; every other message is answered with 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

// The one way a message is sent: false when it was not answered.
static bool Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 const port::detail::SendLimit& limit, LRESULT* result) {
  *result = 0;
  // A broadcast counts as answered, and the answers of the single windows are dropped.
  if (hwnd == HWND_BROADCAST) {
    for (HWND w : port::detail::TopLevelWindows()) CallWindow(w, msg, wParam, lParam, nullptr);
    port::detail::BusBroadcast(msg, wParam, lParam, limit);
    return true;
  }
  if (hwnd == 0) return false;
  pid_t owner = port::detail::OwnerOf(hwnd);
  if (owner == port::detail::SelfPid()) {
    bool found = false;
    *result = CallWindow(hwnd, msg, wParam, lParam, &found);
    return found;
  }
  return port::detail::BusSend(owner, hwnd, msg, wParam, lParam, limit, result);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  Send(hwnd, msg, wParam, lParam, port::detail::SendLimit(), &result);
  return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result) {
  if (result) *result = 0;
  // Any flag besides these two fails the call without sending.
  if ((flags & ~static_cast<UINT>(SMTO_NORMAL | SMTO_ABORTIFHUNG)) != 0) return 0;
  port::detail::SendLimit limit;
  limit.timeoutMs = timeoutMs;
  limit.abortIfHung = (flags & SMTO_ABORTIFHUNG) != 0;
  LRESULT answer = 0;
  if (!Send(hwnd, msg, wParam, lParam, limit, &answer)) return 0;
  if (result) *result = static_cast<DWORD_PTR>(answer);
  return 1;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Unlike a sent broadcast, a posted one stays within this process and never goes over the bus.
  if (hwnd == HWND_BROADCAST) {
    for (HWND w : port::detail::TopLevelWindows())
      port::detail::QueuePosted(w, msg, wParam, lParam, -1, nullptr);
    return TRUE;
  }
  if (!port::detail::IsOwnWindow(hwnd)) return FALSE;
  port::detail::QueuePosted(hwnd, msg, wParam, lParam, -1, nullptr);
  return TRUE;
}

// The order is taken before the lock, so a window destroyed in between is skipped. A null class or
// title matches any, and the earliest created match wins.
HWND FindWindowA(const char* className, const char* title) {
  std::vector<HWND> order = port::detail::TopLevelWindows();
  std::lock_guard<std::mutex> lock(g_mu);
  for (HWND h : order) {
    auto it = Windows().find(h);
    if (it == Windows().end()) continue;
    if (className && strcasecmp(it->second.className.c_str(), className) != 0) continue;
    if (title && strcasecmp(it->second.title.c_str(), title) != 0) continue;
    return h;
  }
  return 0;
}

// Any name given yields null.
HINSTANCE GetModuleHandleA(const char* name) {
  // Only the program itself is a module here.
  return name ? nullptr : static_cast<HINSTANCE>(&g_moduleMarker);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
