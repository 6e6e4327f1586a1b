// Windows of one process: handles, creation, extra words, sending and posting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "tests/platform_bus/testenv.h"

namespace {

// One entry per message that reaches RecordingProc, except WM_CREATE; tests clear g_seen before
// the calls whose effects they count.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
// Holds lpCreateParams from the latest WM_CREATE, so a test can see that CreateWindowExA's last
// argument arrived.
void* g_createParam = nullptr;

// On WM_CREATE it stores the create parameter in the extra word at byte offset 0 and returns 0 so
// that creation goes on, so every class using it needs at least sizeof(LONG_PTR) extra bytes. All
// other messages are logged first; WM_USER + 1 returns wParam + lParam (10 and 20 give 30), and
// the rest go to DefWindowProcA.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    g_createParam = cs->lpCreateParams;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return 0;
  }
  g_seen.push_back(Seen{hwnd, msg, wParam, lParam});
  if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam + lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Returning -1 from WM_CREATE is what makes CreateWindowExA give 0 in the creation test.
LRESULT CALLBACK RefusingProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_CREATE ? -1 : 0; }

// Returns the class atom, or 0 when registration fails.
ATOM Register(const char* name, WNDPROC proc, int extra) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

// The size and style are fixed; param becomes lpCreateParams in WM_CREATE.
HWND Create(const char* cls, const char* title, void* param) {
  return CreateWindowExA(WS_EX_LEFT, cls, title, WS_OVERLAPPEDWINDOW, 0, 0, 483, 162, 0, nullptr,
                         GetModuleHandleA(nullptr), param);
}

TEST(Window, HandlesCountUpInCreationOrderAndNameThisProcess) {
  ASSERT_NE(0, Register("wt_handles", RecordingProc, sizeof(LONG_PTR)));
  // The same class again: same atom, no error.
  EXPECT_EQ(Register("wt_handles", RecordingProc, sizeof(LONG_PTR)),
            Register("WT_HANDLES", RecordingProc, sizeof(LONG_PTR)));
  int marker = 0;
  HWND a = Create("wt_handles", "first", &marker);
  EXPECT_EQ(&marker, g_createParam);
  HWND b = Create("wt_handles", "second", nullptr);
  ASSERT_NE(0u, a);
  ASSERT_NE(0u, b);
  // A handle keeps the process id above its low 8 bits and a per-process counter in them: pid 1234
  // with counter 1 is (1234 << 8) | 1 = 315905.
  EXPECT_EQ(GetCurrentProcessId(), a >> 8);
  EXPECT_EQ(GetCurrentProcessId(), b >> 8);
  EXPECT_GE(a & 0xff, 1u);
  // b was created right after a, so it holds the next counter value.
  EXPECT_EQ((a & 0xff) + 1, b & 0xff);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&marker), GetWindowLongPtrA(a, 0));
  EXPECT_TRUE(IsWindow(a));
  EXPECT_EQ(a, FindWindowA("wt_handles", "first"));
  // With no class name given, the title alone is matched, and case is ignored, since "SECOND"
  // finds "second".
  EXPECT_EQ(b, FindWindowA(nullptr, "SECOND"));
  EXPECT_EQ(0u, FindWindowA("no_such_class", nullptr));
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  // A second destroy of the same handle reports failure.
  EXPECT_FALSE(DestroyWindow(a));
  EXPECT_EQ(0u, FindWindowA("wt_handles", "first"));
  // The window procedure saw WM_DESTROY last.
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(static_cast<UINT>(WM_DESTROY), g_seen.back().msg);
  DestroyWindow(b);
}

TEST(Window, CreationFailsForUnknownClassOrRefusingProcedure) {
  EXPECT_EQ(0u, Create("wt_never_registered", "", nullptr));
  ASSERT_NE(0, Register("wt_refusing", RefusingProc, 0));
  EXPECT_EQ(0u, Create("wt_refusing", "", nullptr));
  WNDCLASSA wc = {};
  EXPECT_EQ(0, RegisterClassA(&wc));  // no name, no procedure
}

TEST(Window, ExtraWordsAreByteOffsetsWithinTheClassSizeAndUserDataIsSeparate) {
  ASSERT_NE(0, Register("wt_extra", RecordingProc, 2 * sizeof(LONG_PTR)));
  HWND w = Create("wt_extra", "", nullptr);
  ASSERT_NE(0u, w);
  const int second = sizeof(LONG_PTR);
  // Set returns the previous value, which starts at 0.
  EXPECT_EQ(0, SetWindowLongPtrA(w, second, 42));
  EXPECT_EQ(42, SetWindowLongPtrA(w, second, 43));
  EXPECT_EQ(43, GetWindowLongPtrA(w, second));
  // GWLP_USERDATA is a separate slot, so writing it leaves the extra words unchanged, as the read
  // of `second` below confirms.
  EXPECT_EQ(0, GetWindowLongPtrA(w, GWLP_USERDATA));
  EXPECT_EQ(0, SetWindowLongPtrA(w, GWLP_USERDATA, -7));
  EXPECT_EQ(-7, GetWindowLongPtrA(w, GWLP_USERDATA));
  EXPECT_EQ(43, GetWindowLongPtrA(w, second));
  // Outside the extra bytes: nothing is written, 0 is read.
  EXPECT_EQ(0, SetWindowLongPtrA(w, 2 * sizeof(LONG_PTR), 1));
  EXPECT_EQ(0, GetWindowLongPtrA(w, 2 * sizeof(LONG_PTR)));
  EXPECT_EQ(0, GetWindowLongPtrA(w, -1));
  // A handle that names no window reads as 0.
  EXPECT_EQ(0, GetWindowLongPtrA(0x12345, 0));
  DestroyWindow(w);
}

TEST(Window, SendRunsTheProcedureAtOncePostWaitsForTheLoopInOrder) {
  ASSERT_NE(0, Register("wt_post", RecordingProc, sizeof(LONG_PTR)));
  HWND w = Create("wt_post", "", nullptr);
  HWND other = Create("wt_post", "", nullptr);
  g_seen.clear();
  EXPECT_EQ(30, SendMessageA(w, WM_USER + 1, 10, 20));
  ASSERT_EQ(1u, g_seen.size());
  g_seen.clear();
  // Counter 0xff names no window of this process, so the send returns 0 and the procedure never
  // runs.
  EXPECT_EQ(0, SendMessageA((GetCurrentProcessId() << 8) | 0xff, WM_USER + 1, 1, 1));
  EXPECT_TRUE(g_seen.empty());

  // Odd i goes to other and even i to w, so the order check below spans two windows sharing one
  // queue.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(PostMessageA(i % 2 ? other : w, WM_USER + 2, i, -i));
  EXPECT_FALSE(PostMessageA(0x7fffff01, WM_USER + 2, 0, 0));  // not a window of this process
  EXPECT_TRUE(g_seen.empty());
  // Posted messages are delivered only while the plain loop runs.
  ASSERT_TRUE(port::GetPlainLoop().RunUntil([] { return g_seen.size() >= 5; }, 5000));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<WPARAM>(i), g_seen[i].wParam);
    EXPECT_EQ(-i, g_seen[i].lParam);
    EXPECT_EQ(i % 2 ? other : w, g_seen[i].hwnd);
  }
  // A message posted to a window destroyed before dispatch is dropped.
  g_seen.clear();
  PostMessageA(other, WM_USER + 3, 0, 0);
  PostMessageA(w, WM_USER + 4, 0, 0);
  DestroyWindow(other);
  // Cleared again because DestroyWindow just logged WM_DESTROY for other; the only entry left to
  // arrive should then be w's message.
  g_seen.clear();
  ASSERT_TRUE(port::GetPlainLoop().RunUntil([] { return !g_seen.empty(); }, 5000));
  ASSERT_EQ(1u, g_seen.size());
  EXPECT_EQ(static_cast<UINT>(WM_USER + 4), g_seen[0].msg);
  DestroyWindow(w);
}

TEST(Window, BroadcastWithoutOtherProcessesReachesOwnWindowsInCreationOrder) {
  ASSERT_NE(0, Register("wt_bcast", RecordingProc, sizeof(LONG_PTR)));
  HWND a = Create("wt_bcast", "", nullptr);
  HWND b = Create("wt_bcast", "", nullptr);
  HWND c = Create("wt_bcast", "", nullptr);
  DestroyWindow(b);
  g_seen.clear();
  // The destroyed b is skipped, so only a and then c are reached, in creation order.
  EXPECT_EQ(0, SendMessageA(HWND_BROADCAST, WM_USER + 9, 1, 2));
  ASSERT_EQ(2u, g_seen.size());
  EXPECT_EQ(a, g_seen[0].hwnd);
  EXPECT_EQ(c, g_seen[1].hwnd);
  DestroyWindow(a);
  DestroyWindow(c);
}

}  // namespace
