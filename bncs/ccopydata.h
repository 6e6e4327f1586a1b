// A general messenger window that sends and receives wrapped WM_COPYDATA
// messages (bncs/ccopydataendpoint.h) and hands every other message to its
// owner.
#pragma once
#include <cstdint>

#include "bncs/ccopydataendpoint.h"
#include "platform/window.h"
#include "support/ccallback.h"

class ccopydata {
 public:
  // Registers `className` and creates a hidden top-level window of it with
  // that title. Every message on the window other than WM_CREATE and
  // WM_COPYDATA goes to `owner` as event EV_COPYDATA_MSG (instance id,
  // 6145, message, wParam, 0, lParam); WM_COPYDATA is unwrapped as above.
  ccopydata(ccallback* owner, const char* className, int32_t instanceId);
  virtual ~ccopydata();

  // Wrapped text from this messenger's window; the reply text is not copied
  // back. Returns the reply value.
  int32_t SendText(HWND target, int message, int param, const char* text);
  // One WM_COPYDATA with the caller's data and length as they are, without
  // waiting for a wrapped reply. Returns the result of SendMessageA.
  LRESULT SendRaw(HWND target, int message, int param, const void* data, int length);
  // A top-level window with that title, or 0. Titles do not cross the bus:
  // only windows of this process are found.
  HWND FindWindowByTitle(const char* title);

  HWND GetWindow() const { return window_; }
  // The wrapping state of the messenger's window: its replies and the texts
  // it is unwrapping.
  ccopydataendpoint& Endpoint() { return endpoint_; }
  ccallback* GetOwner() const { return owner_; }
  int32_t GetInstanceId() const { return instanceId_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_;
  ccopydataendpoint endpoint_;
  ccallback* owner_;
  int32_t instanceId_;

  ccopydata(const ccopydata&) = delete;
  ccopydata& operator=(const ccopydata&) = delete;
};
