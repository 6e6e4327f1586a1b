// Holds Wine's desktop for a run of the Windows tests. Wine closes a desktop
// about a second after its last user has gone, and ctest starts one test
// program after another: a program that starts as the desktop closes finds
// it, then loses it, and its first window is never made. While this program
// runs, the desktop stays (and no program waits for it to be made again).
// A message-only window makes this thread a user of the desktop without
// being a top-level window: no broadcast reaches it, no search finds it, and
// it registers no message. It says "ready" once it holds the desktop, and
// runs until it is ended (the run's `wineserver -k`).
#include <windows.h>

#include <cstdio>

int main() {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) {
    fprintf(stderr, "no window: error %lu\n", GetLastError());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
