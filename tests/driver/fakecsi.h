// A CSI client inside the test process: a hidden window on the port layer
// that answers the driver's announce, accepts every message, unwraps
// WM_COPYDATA with the real wrapping routines (so replies go back as the CSI
// client's would) and records what it received. It can also send a command
// text to the driver's link window as the CSI client does (wrapped 2189).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "bncs/ccopydataendpoint.h"
#include "platform/window.h"

struct CsiMessage {
  unsigned message;
  unsigned param;    // wParam (the 16-bit parameter of a wrapped message)
  long long number;  // lParam of a plain message
  std::string text;  // text of a wrapped message in text form
};

class fakecsi {
 public:
  explicit fakecsi(int workstation);
  ~fakecsi();

  HWND Window() const { return window_; }
  // The link window that announced itself last (0: none yet).
  HWND LastLink() const { return link_; }
  void Clear() { received_.clear(); }
  const std::vector<CsiMessage>& Received() const { return received_; }
  // Received messages with this number.
  std::vector<CsiMessage> Messages(unsigned message) const;
  // Texts of the revertives (2187 and 2188) in arrival order.
  std::vector<std::string> RevertiveTexts() const;

  // Sends `text` wrapped as 2189 to `link`; returns the driver's result.
  int SendCommand(HWND link, const std::string& text);
  // Sends a plain message to `link` (mode changes, close).
  long long SendPlain(HWND link, unsigned message, unsigned long long wParam, long long lParam);

  // Called with every message once it is recorded; it may send to the
  // driver, as the CSI client answering at once would.
  std::function<void(const CsiMessage&)> onMessage;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_;
  HWND link_;
  ccopydataendpoint endpoint_;
  int workstation_;
  std::vector<CsiMessage> received_;
};
