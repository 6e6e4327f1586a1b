/*
 * Stands in for the CSI client with a hidden window: the constructor creates it with the object as
 * creation parameter, and WindowProc routes each later message through that pointer to Handle.
 * Handle passes WM_COPYDATA to the endpoint for unwrapping, answers the driver's announce and
 * remembers the announcing link, and records every other application message before calling
 * onMessage. Commands go out through the endpoint wrapped as text, plain messages straight through
 * SendMessageA.
 */
#include "tests/driver/fakecsi.h"

#include <cstdint>

#include "bncs/ccsilink.h"

namespace {
const char* CLASS_NAME = "FAKECSI";
}

fakecsi::fakecsi(int workstation) : window_(0), link_(0), workstation_(workstation) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &fakecsi::WindowProc;
  wc.cbWndExtra = sizeof(void*);
  wc.lpszClassName = CLASS_NAME;
  // The result is not checked: a second client finds the class already registered and still
  // creates its window from it.
  RegisterClassA(&wc);
  window_ = CreateWindowExA(0, CLASS_NAME, CLASS_NAME, 0, 0, 0, 0, 0, 0, nullptr, nullptr, this);
  endpoint_.SetWindow(window_);
}

fakecsi::~fakecsi() {
  if (window_) DestroyWindow(window_);
}

// Handles are pointers on Windows and numbers here, hence the plain casts.
LRESULT CALLBACK fakecsi::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lParam;
    // The pointer goes into the sizeof(void*) extra bytes; messages arriving before WM_CREATE find
    // 0 there and get the default handling.
    SetWindowLongPtrA(hwnd, 0, (LONG_PTR)cs->lpCreateParams);
    return 0;
  }
  fakecsi* self = (fakecsi*)GetWindowLongPtrA(hwnd, 0);
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->Handle(msg, wParam, lParam);
}

LRESULT fakecsi::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return endpoint_.Receive((HWND)wParam, (const COPYDATASTRUCT*)lParam);
  if (msg == CSI_MSG_ANNOUNCE) {
    // Announces with any other lParam are neither answered nor recorded.
    if (lParam == 0 || lParam == 2) {
      // Overwritten on every announce, so LastLink is always the latest announcer.
      link_ = (HWND)wParam;
      SendMessageA(link_, CSI_MSG_ANSWER, (WPARAM)window_, workstation_);
    }
    return 0;
  }
  // What the system itself sends a window on Windows (below WM_USER, and
  // registered messages) is none of the driver's.
  if (msg < WM_USER || msg >= 0xC000) return DefWindowProcA(window_, msg, wParam, lParam);
  CsiMessage m;
  m.message = msg;
  // Only the low 16 bits are kept, the parameter of a wrapped message.
  m.param = static_cast<unsigned>(wParam & 0xFFFF);
  m.number = lParam;
  // Text is taken only when the endpoint recognises lParam as unwrapped text; otherwise text stays
  // empty.
  if (endpoint_.IsUnwrappedText(lParam)) m.text = (const char*)lParam;
  received_.push_back(m);
  if (onMessage) onMessage(m);
  // Every recorded message is acknowledged with 1.
  return 1;
}

std::vector<CsiMessage> fakecsi::Messages(unsigned message) const {
  std::vector<CsiMessage> out;
  for (const CsiMessage& m : received_)
    if (m.message == message) out.push_back(m);
  return out;
}

std::vector<std::string> fakecsi::RevertiveTexts() const {
  std::vector<std::string> out;
  for (const CsiMessage& m : received_)
    if (m.message == CSI_MSG_REVERTIVE || m.message == CSI_MSG_REVERTIVE_QUERY)
      out.push_back(m.text);
  return out;
}

int fakecsi::SendCommand(HWND link, const std::string& text) {
  // The text's buffer stays alive for the whole call, and the endpoint's result is returned as the
  // driver's answer.
  return endpoint_.Send(link, CSI_MSG_INCOMING, 0, (LPARAM)(intptr_t)text.c_str(), 0,
                        COPYDATA_TEXT);
}

long long fakecsi::SendPlain(HWND link, unsigned message, unsigned long long wParam,
                             long long lParam) {
  return SendMessageA(link, message, (WPARAM)wParam, (LPARAM)lParam);
}
