/*
 * Wraps one hidden window: WM_COPYDATA arriving on it goes to the endpoint, which unwraps it,
 * dispatches it and sends the wrapped reply, while every other message becomes an owner event. The
 * endpoint is given the window right after creation, so its sends carry that window and replies
 * return to it.
 */
#include "bncs/ccopydata.h"

#include "support/events.h"
#include "support/hiddenwindow.h"

ccopydata::ccopydata(ccallback* owner, const char* className, int32_t instanceId)
    : window_(0), owner_(owner), instanceId_(instanceId) {
  window_ = CreateHiddenWindow(className, &ccopydata::WindowProc, this);
  // Sends put this window in wParam, so replies land here.
  endpoint_.SetWindow(window_);
}

ccopydata::~ccopydata() {
  if (window_) {
    // No events to the owner while the window goes away.
    DestroyHiddenWindow(window_);
    window_ = 0;
  }
}

int32_t ccopydata::SendText(HWND target, int message, int param, const char* text) {
  return endpoint_.Send(target, message, param, (LPARAM)(intptr_t)text, 0, COPYDATA_TEXT);
}

LRESULT ccopydata::SendRaw(HWND target, int message, int param, const void* data, int length) {
  return endpoint_.SendRaw(target, message, param, data, length);
}

HWND ccopydata::FindWindowByTitle(const char* title) {
  if (!title) return 0;
  return FindWindowA(nullptr, title);
}

LRESULT CALLBACK ccopydata::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ccopydata* self = (ccopydata*)HiddenWindowObject(hwnd, msg, lParam);
  // No object is bound to the window yet: default handling.
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_COPYDATA) {
    self->endpoint_.Receive((HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);
    // The handler's result has already gone back inside the reply.
    return 1;
  }
  // Without an owner, messages get 0 instead of default handling.
  if (!self->owner_) return 0;
  return self->owner_->OnCallback(self->instanceId_, EV_COPYDATA_MSG, (int32_t)msg,
                                  (int32_t)wParam, 0, (void*)(intptr_t)lParam);
}
