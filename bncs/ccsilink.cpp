#include "bncs/ccsilink.h"

#include "bncs/ccopydata.h"
#include "support/events.h"
#include "support/hiddenwindow.h"

namespace {

const char kLinkClass[] = "CSILINK";
const char kMessengerClass[] = "cd_csilink";

// How long the announce waits for each other program on the workstation. The
// CSI client answers well within it; a program that hangs is skipped instead
// of stopping the driver (and the mixer's processing) along with it.
const UINT kAnnounceLimitMs = 1000;

}  // namespace

ccsilink::ccsilink()
    : csiWindow_(0),
      lastAnswer_(0),
      workstation_(0),
      linkWindow_(0),
      messenger_(nullptr),
      owner_(nullptr),
      registered_(false),
      device_(0) {
  linkWindow_ = CreateHiddenWindow(kLinkClass, &ccsilink::WindowProc, this);
  endpoint_.SetWindow(linkWindow_);
  messenger_ = new ccopydata(this, kMessengerClass, 0);
}

ccsilink::~ccsilink() {
  delete messenger_;
  messenger_ = nullptr;
  if (linkWindow_) {
    DestroyHiddenWindow(linkWindow_);
    linkWindow_ = 0;
  }
}

int ccsilink::LinkWindowLowWord() const { return (int)((uintptr_t)linkWindow_ & 0xFFFF); }

int32_t ccsilink::OnCallback(int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }

bool ccsilink::Connect(ccallback* owner, int workstation) {
  owner_ = owner;
  workstation_ = workstation;
  csiWindow_ = 0;
  lastAnswer_ = 0;
  // The CSI client answers with 2032 while it processes the broadcast, so
  // its window is known when the broadcast returns. SMTO_NORMAL keeps serving
  // sent messages during the wait, which is how that answer gets in.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(HWND_BROADCAST, CSI_MSG_ANNOUNCE, (WPARAM)linkWindow_, 0,
                      SMTO_NORMAL | SMTO_ABORTIFHUNG, kAnnounceLimitMs, &ignored);
  return csiWindow_ != 0;
}

int ccsilink::RegisterDevice(int device) {
  if (device < 1 || device > 999) return -1;
  LRESULT r = SendMessageA(csiWindow_, CSI_MSG_REGISTER, (WPARAM)linkWindow_,
                           (LPARAM)(device | CSI_BIT15));
  registered_ = true;
  device_ = device;
  return (int)r;
}

int ccsilink::NotifyDevice(int device) {
  if (device < 1 || device > 999) return -1;
  return (int)SendMessageA(csiWindow_, CSI_MSG_NOTIFY_DEVICE, (WPARAM)linkWindow_,
                           (LPARAM)device);
}

void ccsilink::Disconnect() {
  SendMessageA(csiWindow_, CSI_MSG_STATUS, (WPARAM)LinkWindowLowWord(), CSI_STATUS_CLOSING);
  if (registered_) SendMessageA(csiWindow_, CSI_MSG_DEREGISTER, (WPARAM)linkWindow_, 0);
}

bool ccsilink::CheckConnection() {
  lastAnswer_ = 0;
  SendMessageA(csiWindow_, CSI_MSG_ANNOUNCE, (WPARAM)LinkWindowLowWord(), 2);
  if (lastAnswer_ != 0) return true;
  csiWindow_ = 0;
  return false;
}

bool ccsilink::HasCsiClient() const { return csiWindow_ != 0 && IsWindow(csiWindow_); }

bool ccsilink::Reannounce() {
  if (!Connect(owner_, workstation_)) return false;
  // The new client has heard of this driver only now: without the
  // registration it would not route the device's commands here.
  if (registered_) RegisterDevice(device_);
  return true;
}

int ccsilink::SendWordPair(WPARAM wParam, int low, int high) {
  return (int)SendMessageA(csiWindow_, CSI_MSG_WORDPAIR, wParam, (LPARAM)MAKELONG(low, high));
}

int ccsilink::SendValue(LPARAM lParam, WPARAM wParam) {
  return (int)SendMessageA(csiWindow_, CSI_MSG_VALUE, wParam, lParam);
}

int32_t ccsilink::RaiseEvent(int32_t instanceId, int32_t code, int32_t first, int32_t second,
                             int32_t third, void* data) {
  if (!owner_) return 0;
  return owner_->OnCallback(instanceId, code, first, second, third, data);
}

LRESULT ccsilink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Window handles are 32-bit values on both systems (on Windows a pointer
  // whose upper half carries nothing), so the handle fits an event argument.
  int32_t link = (int32_t)(intptr_t)linkWindow_;
  void* value = (void*)(intptr_t)lParam;
  switch (msg) {
    case CSI_MSG_ANSWER:
      if (csiWindow_ != 0) {
        lastAnswer_ = (HWND)wParam;
        return 0;
      }
      if ((HWND)wParam == 0) return 0;  // not a window: no answer
      csiWindow_ = (HWND)wParam;
      workstation_ = (int)lParam;
      endpoint_.Send(csiWindow_, CSI_MSG_STATUS, LinkWindowLowWord(), CSI_STATUS_CONNECTED, 0,
                     COPYDATA_NUMBER);
      return 0;
    case CSI_MSG_CLOSE:
      RaiseEvent(0, EV_CSI_CLOSE, 0, 0, 0, nullptr);
      return 0;
    case CSI_MSG_REQUEST:
      return RaiseEvent(link, EV_CSI_REQUEST, (int32_t)wParam, (int32_t)lParam, 0, value);
    case CSI_MSG_TXRX:
      return RaiseEvent(link, EV_CSI_TXRX, (int32_t)wParam, (int32_t)lParam, 0, value);
    case CSI_MSG_POLL:
      return RaiseEvent(link, EV_CSI_POLL, (int32_t)wParam, (int32_t)lParam, 0, value);
    case CSI_MSG_INCOMING:
      // The owner reads the data as a text: only a text that arrived wrapped
      // is one. A 2189 sent directly (across the bus a plain number) or in
      // number form is refused.
      if (!endpoint_.IsUnwrappedText(lParam)) return 0;
      RaiseEvent(0, EV_CSI_COMMAND, 0, 0, 0, value);
      return 1;
    case CSI_MSG_RXONLY:
      RaiseEvent(link, EV_CSI_RXONLY, (int32_t)wParam, (int32_t)lParam, 0, value);
      return 0;
    case CSI_MSG_NOTIFY_A:
    case CSI_MSG_NOTIFY_B:
    case CSI_MSG_NOTIFY_C:
      RaiseEvent(0, EV_CSI_NOTIFY, (int32_t)wParam, 0, 0, value);
      return 1;
    case WM_COPYDATA:
      endpoint_.Receive((HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);
      return 1;
    default:
      return DefWindowProcA(linkWindow_, msg, wParam, lParam);
  }
}

LRESULT CALLBACK ccsilink::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ccsilink* self = (ccsilink*)HiddenWindowObject(hwnd, msg, lParam);
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->HandleMessage(msg, wParam, lParam);
}
