/*
 * Ties each hidden window to one object through a pointer-sized slot of window data: creation
 * passes the object, WM_CREATE stores it, later messages read it.
 */
#include "support/hiddenwindow.h"

#include <cstdint>
#include <cstring>

HWND CreateHiddenWindow(const char* className, WNDPROC proc, void* object, const char* title) {
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = (HBRUSH)(intptr_t)(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(WS_EX_LEFT, className, title ? title : className, WS_OVERLAPPEDWINDOW, 0,
                         0, 483, 162, 0, nullptr, GetModuleHandleA(nullptr), object);
}

void* HiddenWindowObject(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const CREATESTRUCTA* cs = (const CREATESTRUCTA*)(intptr_t)lParam;
    // A filled slot is kept, so a later WM_CREATE cannot swap the owner.
    if (cs && GetWindowLongPtrA(hwnd, 0) == 0)
      SetWindowLongPtrA(hwnd, 0, (LONG_PTR)cs->lpCreateParams);
    return nullptr;
  }
  return (void*)GetWindowLongPtrA(hwnd, 0);
}

void DestroyHiddenWindow(HWND hwnd) {
  // Cleared first, so messages sent while DestroyWindow runs find no object.
  SetWindowLongPtrA(hwnd, 0, 0);
  DestroyWindow(hwnd);
}
