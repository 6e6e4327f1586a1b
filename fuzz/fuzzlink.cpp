#include "fuzz/fuzzlink.h"

#include <cstdlib>
#include <cstring>

#include "bncs/ccopydata.h"
#include "engine/ctallyengine.h"
#include "fuzz/commandflow.h"
#include "support/events.h"
#include "support/hiddenwindow.h"

FuzzLink::FuzzLink() : link_(new ccsilink()), peer_(0) {
  peer_ = CreateHiddenWindow("zv_fuzz_peer", &FuzzLink::PeerProc, this);
  peerEndpoint_.SetWindow(peer_);
  if (link_->GetLinkWindow() == 0 || peer_ == 0) abort();
  // No CSI client answers here; the link keeps its owner all the same.
  link_->Connect(this, 1);
}

FuzzLink::~FuzzLink() {
  DestroyHiddenWindow(peer_);
  delete link_;
  // The engine serves every input: the next one starts in TxRx mode again.
  FuzzCommandEngine()->SetTxRxMode(ctallyengine::TXRX_TXRX);
}

int32_t FuzzLink::OnCallback(int32_t, int32_t eventCode, int32_t, int32_t, int32_t, void* data) {
  // The mode switches carry the device number as the value, as the window
  // takes them.
  const intptr_t value = reinterpret_cast<intptr_t>(data);
  if (eventCode == EV_CSI_RXONLY && value == FUZZ_DEVICE)
    FuzzCommandEngine()->SetTxRxMode(ctallyengine::TXRX_RXONLY);
  if (eventCode == EV_CSI_TXRX && value == FUZZ_DEVICE)
    FuzzCommandEngine()->SetTxRxMode(ctallyengine::TXRX_TXRX);
  if (eventCode != EV_CSI_COMMAND) return 0;
  // A command is only ever raised with the text of a wrapped message, which
  // is terminated within its buffer.
  const char* text = static_cast<const char*>(data);
  if (text == nullptr || !link_->Endpoint().IsUnwrappedText(reinterpret_cast<LPARAM>(text)) ||
      strnlen(text, COPYDATA_TEXT + 1) > COPYDATA_TEXT)
    abort();
  RunCommandText(text);
  return 0;
}

LRESULT FuzzLink::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(link_->GetLinkWindow(), msg, wParam, lParam);
}

LRESULT CALLBACK FuzzLink::PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  FuzzLink* self = static_cast<FuzzLink*>(HiddenWindowObject(hwnd, msg, lParam));
  if (self == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_COPYDATA) {
    self->peerEndpoint_.Receive((HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);
    return 1;
  }
  return 0;
}
