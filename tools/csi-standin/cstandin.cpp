/*
 * Plays the other end of a driver's window-message link, driven by command lines and printing each
 * message it receives as one line on out_. A hidden window answers a driver's announce and keeps
 * track of its register and deregister. Execute turns one command line into a plain message, a
 * number- or text-form wrapped message sent through wire_, or a raw WM_COPYDATA, addressed to the
 * driver GetDriverWindow picks. An incoming WM_COPYDATA goes through HandleCopyData, which sets
 * the pending fields so that HandleMessage knows the unwrapped message wire_ hands back to this
 * window and prints it decoded. Create must succeed before anything is sent or received.
 */
#include "tools/csi-standin/cstandin.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "bncs/ccopydata.h"
#include "bncs/ccsilink.h"
#include "support/hiddenwindow.h"
#include "tools/csi-standin/standinos.h"

namespace {

const char kClassName[] = "csi_standin";

// A text for one output line: printable ASCII as it is, everything else
// (and the backslash) escaped, so a line is always one line.
std::string Printable(const char* text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < limit && text[i]; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    }
  }
  return out;
}

// Prints the low 15 bits as a number and the CSI_BIT15 flag as a word.
std::string Param(int p) {
  char buf[32];
  snprintf(buf, sizeof buf, "param=%d%s", p & 0x7FFF, (p & CSI_BIT15) ? " bit15" : "");
  return buf;
}

bool IsTripleMessage(int m) {
  return m == CSI_MSG_TRIPLE_REQUEST || m == CSI_MSG_TRIPLE || m == CSI_MSG_TRIPLE_B;
}

// Base 0 takes 0x for hex and a leading 0 for octal. The whole word must be used and the value
// must be in range, so "12x" and a number too large for long long both give false.
bool ParseNumber(const std::string& word, long long* value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(word.c_str(), &end, 0);
  if (errno != 0 || !end || *end) return false;
  *value = v;
  return true;
}

// Up to eight leading hexadecimal digits, as the number form carries them.
long HexValue(const void* data, DWORD size) {
  const unsigned char* p = (const unsigned char*)data;
  uint32_t v = 0;
  for (DWORD i = 0; p && i < size && i < 8; ++i) {
    int d;
    if (p[i] >= '0' && p[i] <= '9') d = p[i] - '0';
    else if (p[i] >= 'a' && p[i] <= 'f') d = p[i] - 'a' + 10;
    else if (p[i] >= 'A' && p[i] <= 'F') d = p[i] - 'A' + 10;
    else break;
    v = (v << 4) | (uint32_t)d;
  }
  return (long)(int32_t)v;
}

// The next blank-separated word of `line` from `pos` on ("" at the end).
std::string NextWord(const std::string& line, size_t* pos) {
  size_t b = line.find_first_not_of(" \t", *pos);
  if (b == std::string::npos) {
    *pos = line.size();
    return "";
  }
  size_t e = line.find_first_of(" \t", b);
  if (e == std::string::npos) e = line.size();
  *pos = e;
  return line.substr(b, e - b);
}

}  // namespace

// hangOn_ starts at -1, a value no message number from 0 to 0xFFFF takes.
cstandin::cstandin(int workstation, FILE* out)
    : workstation_(workstation),
      out_(out),
      window_(0),
      registered_(0),
      device_(0),
      announced_(0),
      hangOn_(-1),
      pendingForm_(0),
      pendingSize_(0),
      pendingMessage_(0) {}

cstandin::~cstandin() {
  if (window_) DestroyHiddenWindow(window_);
}

bool cstandin::Create() {
  // `this` goes with the window so WindowProc can find the object; wire_ learns the window it
  // sends from.
  window_ = CreateHiddenWindow(kClassName, &cstandin::WindowProc, this);
  wire_.SetWindow(window_);
  return window_ != 0;
}

// A registered driver wins over one that has only announced.
HWND cstandin::GetDriverWindow() const { return registered_ ? registered_ : announced_; }

// Flushed at once, so whatever reads out_ sees each line as it happens.
void cstandin::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(out_, format, args);
  va_end(args);
  fputc('\n', out_);
  fflush(out_);
}

// Null and repeated windows are ignored, and first-seen order is kept, which FindDriverByLowWord's
// backward search relies on.
void cstandin::RememberDriver(HWND hwnd) {
  if (!hwnd) return;
  for (HWND h : drivers_)
    if (h == hwnd) return;
  drivers_.push_back(hwnd);
}

HWND cstandin::FindDriverByLowWord(WPARAM low) const {
  // The check form of the announce carries only the low 16 bits of the
  // driver's window: take the latest known driver window that matches.
  for (size_t i = drivers_.size(); i-- > 0;)
    if ((HandleNumber(drivers_[i]) & 0xFFFF) == (low & 0xFFFF)) return drivers_[i];
  return 0;
}

// WM_CREATE is answered before the object is checked. Messages that come before the object is
// attached go to DefWindowProcA, and standinos::LeaveToSystem may take a message and its result
// before HandleMessage sees it.
LRESULT CALLBACK cstandin::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  cstandin* self = (cstandin*)HiddenWindowObject(hwnd, msg, lParam);
  if (msg == WM_CREATE) return 0;
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  if (standinos::LeaveToSystem(hwnd, msg, wParam, lParam, &result)) return result;
  return self->HandleMessage(msg, wParam, lParam);
}

// dwData carries the message in its high 16 bits and the parameter in its low 16 bits: 0x088D0005
// is message 2189 with parameter 5.
LRESULT cstandin::HandleCopyData(HWND sender, const COPYDATASTRUCT* cds) {
  if (!cds) return 0;
  int m = (int)((cds->dwData >> 16) & 0xFFFF);
  int p = (int)(cds->dwData & 0xFFFF);
  if (m == MSG_COPYDATA_REPLY) {
    // Receive runs first so that ReplyText returns this reply's text.
    wire_.Receive(sender, cds);
    if (cds->cbData == COPYDATA_NUMBER)
      Print("%d %s number=%ld", m, Param(p).c_str(), HexValue(cds->lpData, cds->cbData));
    else
      Print("%d %s %s", m, Param(p).c_str(),
            Printable(wire_.ReplyText(), COPYDATA_TEXT).c_str());
    return 1;
  }
  if (m < WM_USER) {
    // Window-system messages are not handed on (the reply says 0).
    Print("%d %s refused", m, Param(p).c_str());
    wire_.Receive(sender, cds);
    return 1;
  }
  // The endpoint hands the unwrapped message straight back to this
  // window: the first message that arrives now is that one.
  pendingForm_ = cds->cbData == COPYDATA_NUMBER ? COPYDATA_NUMBER : COPYDATA_TEXT;
  pendingSize_ = cds->cbData;
  pendingMessage_ = m;
  wire_.Receive(sender, cds);
  pendingForm_ = 0;
  return 1;
}

LRESULT cstandin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA)
    return HandleCopyData((HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);

  // The text form also needs wire_.IsUnwrappedText to accept lParam before the message is printed
  // as unwrapped.
  if (pendingForm_ != 0 && (int)msg == pendingMessage_ &&
      (pendingForm_ == COPYDATA_NUMBER || wire_.IsUnwrappedText(lParam))) {
    // A wrapped message, unwrapped by the endpoint: print it decoded and
    // answer 1 (the reply carries it back).
    int form = pendingForm_;
    DWORD cb = pendingSize_;
    // Cleared at once, so only the first matching message is taken as the unwrapped one.
    pendingForm_ = 0;
    int p = (int)(wParam & 0xFFFF);
    if (msg == CSI_MSG_REVERTIVE || msg == CSI_MSG_REVERTIVE_QUERY) {
      ++revertives_;
      if (msg == CSI_MSG_REVERTIVE && p == 0) ++published_;
      // With countRevertives_ set, revertives are counted and answered but not printed, except the
      // message named by hangOn_.
      if (countRevertives_ && (int)msg != hangOn_) return 1;
    }
    std::string size;
    // The size is printed only when it is neither of the two standard forms.
    if (cb != COPYDATA_TEXT && cb != COPYDATA_NUMBER) size = " size=" + std::to_string(cb);
    if (form == COPYDATA_NUMBER) {
      Print("%u %s number=%ld%s", msg, Param(p).c_str(), (long)(int32_t)(uint32_t)lParam,
            size.c_str());
    } else {
      const char* text = (const char*)(intptr_t)lParam;
      if (IsTripleMessage((int)msg)) {
        const unsigned char* b = (const unsigned char*)text;
        // Three 16-bit little-endian numbers from the first six bytes of the text.
        Print("%u %s triple=%d,%d,%d%s", msg, Param(p).c_str(), b[0] | (b[1] << 8),
              b[2] | (b[3] << 8), b[4] | (b[5] << 8), size.c_str());
      } else {
        Print("%u %s %s%s", msg, Param(p).c_str(), Printable(text, COPYDATA_TEXT).c_str(),
              size.c_str());
      }
    }
    if ((int)msg == hangOn_) {
      // Never answer: the sender waits until this process is gone.
      standinos::HangUntilStopped();
    }
    return 1;
  }

  switch (msg) {
    case CSI_MSG_ANNOUNCE:
      Print("%u param=%llu lparam=%lld", msg, (unsigned long long)wParam, (long long)lParam);
      // lParam 0 is the announce and 2 is the check; any other value is only printed. A null
      // window or this window's own is ignored.
      if (lParam == 0) {
        // The announce: tell the driver our window and the workstation.
        HWND driver = (HWND)wParam;
        if (driver == 0 || driver == window_) return 0;
        RememberDriver(driver);
        announced_ = driver;
        SendMessageA(driver, CSI_MSG_ANSWER, (WPARAM)window_, (LPARAM)workstation_);
      } else if (lParam == 2) {
        // A driver checks that we are still here: answer once more.
        HWND driver = FindDriverByLowWord(wParam);
        if (driver) SendMessageA(driver, CSI_MSG_ANSWER, (WPARAM)window_, (LPARAM)workstation_);
      }
      return 0;
    case CSI_MSG_REGISTER:
    case CSI_MSG_NOTIFY_DEVICE: {
      // The device is the low 15 bits of lParam. Only the register message changes the driver and
      // device; a device notice is only printed.
      int device = (int)(lParam & 0x7FFF);
      Print("%u param=%llu device=%d%s", msg, (unsigned long long)wParam, device,
            (lParam & CSI_BIT15) ? " bit15" : "");
      if (msg == CSI_MSG_REGISTER) {
        registered_ = (HWND)wParam;
        device_ = device;
        RememberDriver(registered_);
      }
      return 1;
    }
    case CSI_MSG_DEREGISTER:
      Print("%u param=%llu lparam=%lld", msg, (unsigned long long)wParam, (long long)lParam);
      // Only the registered driver can deregister itself. announced_ stays, so GetDriverWindow
      // falls back to it.
      if ((HWND)wParam == registered_) {
        registered_ = 0;
        device_ = 0;
      }
      return 1;
    case CSI_MSG_STATUS:
    case CSI_MSG_WORDPAIR:
    case CSI_MSG_VALUE:
      Print("%u param=%llu lparam=%lld", msg, (unsigned long long)wParam, (long long)lParam);
      return 1;
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    default:
      Print("%u param=%llu lparam=%lld", msg, (unsigned long long)wParam, (long long)lParam);
      return 0;
  }
}

// Prints the error, so a caller only has to stop.
bool cstandin::NeedTarget(HWND* target) {
  *target = GetDriverWindow();
  if (*target) return true;
  Print("error: no driver has announced or registered");
  return false;
}

const char* cstandin::Usage() {
  return "Commands (one per line):\n"
         "  <command text>        sent wrapped as 2189, e.g. IP 7 1 10 3 or IW 7 'on air' 12 3\n"
         "  txrx <device>         2180 (TxRx) with the device number\n"
         "  rxonly <device>       2190 (RxOnly) with the device number\n"
         "  poll <device>         2181 with the device number\n"
         "  close                 2175 to the registered driver\n"
         "  send <msg> <wparam> <lparam>   any message, sent directly\n"
         "  number <msg> <param> <value>   any message, wrapped in number form\n"
         "  text <msg> <param> <text>      any message, wrapped in text form\n"
         "  raw <msg> <param> [hex bytes]  WM_COPYDATA with exactly these bytes\n"
         "  count                 print \"count revertives=N published=P\": the\n"
         "                        revertives received so far, P of them published\n"
         "                        changes (2187 with parameter 0)\n"
         "  help                  this list\n"
         "  quit                  end the stand-in\n"
         "Messages go to the driver that registered last, else to the one that\n"
         "announced last. Each send prints \"sent <msg> result=<r>\".\n";
}

// Returns false only for quit and exit. Trailing CR/LF and leading blanks are removed, and blank
// lines and lines starting with '#' do nothing.
bool cstandin::Execute(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return true;
  line = line.substr(start);
  if (line[0] == '#') return true;

  size_t pos = 0;
  std::string word = NextWord(line, &pos);
  if (word == "quit" || word == "exit") return false;
  if (word == "count") {
    Print("count revertives=%llu published=%llu", revertives_, published_);
    return true;
  }
  if (word == "help") {
    fputs(Usage(), out_);
    fflush(out_);
    return true;
  }

  HWND target = 0;
  if (word == "txrx" || word == "rxonly" || word == "poll") {
    long long device;
    std::string arg = NextWord(line, &pos);
    // Exactly one number must follow; anything after it gives the usage error.
    if (!ParseNumber(arg, &device) || !NextWord(line, &pos).empty()) {
      Print("error: usage: %s <device>", word.c_str());
      return true;
    }
    if (!NeedTarget(&target)) return true;
    // The device goes in lParam and wParam is 0.
    UINT m = word == "txrx" ? CSI_MSG_TXRX : word == "rxonly" ? CSI_MSG_RXONLY : CSI_MSG_POLL;
    LRESULT r = SendMessageA(target, m, 0, (LPARAM)device);
    Print("sent %u result=%lld", m, (long long)r);
    return true;
  }
  // Close goes only to a registered driver, never to one that has only announced.
  if (word == "close") {
    if (!registered_) {
      Print("error: no driver has registered");
      return true;
    }
    LRESULT r = SendMessageA(registered_, CSI_MSG_CLOSE, 0, 0);
    Print("sent %d result=%lld", (int)CSI_MSG_CLOSE, (long long)r);
    return true;
  }
  if (word == "send" || word == "number" || word == "text" || word == "raw") {
    long long m = 0, a = 0, b = 0;
    // The message must fit in 16 bits. send and number take a third number and nothing after it;
    // text and raw take the rest of the line.
    bool ok = ParseNumber(NextWord(line, &pos), &m) && m >= 0 && m <= 0xFFFF &&
              ParseNumber(NextWord(line, &pos), &a);
    std::string rest;
    if (ok && (word == "send" || word == "number"))
      ok = ParseNumber(NextWord(line, &pos), &b) && NextWord(line, &pos).empty();
    // `pos` sits just after the parameter, so pos + 1 skips one blank: "text 2189 5  a b" sends "
    // a b".
    if (ok && word == "text" && pos < line.size()) rest = line.substr(pos + 1);
    if (ok && word == "raw") {
      // Hex words are joined and must give an even count of hex digits: "0a 0b0c" gives the bytes
      // 0a 0b 0c.
      for (std::string w = NextWord(line, &pos); !w.empty(); w = NextWord(line, &pos)) rest += w;
      ok = rest.size() % 2 == 0 && rest.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    }
    if (!ok) {
      Print("error: usage: %s <msg> <param> %s", word.c_str(),
            word == "raw" ? "[hex bytes]" : word == "text" ? "<text>" : "<value>");
      return true;
    }
    if (!NeedTarget(&target)) return true;
    LRESULT r = 0;
    if (word == "send") {
      r = SendMessageA(target, (UINT)m, (WPARAM)a, (LPARAM)b);
    } else if (word == "number") {
      r = wire_.Send(target, (int)m, (int)a, (LPARAM)b, 0, COPYDATA_NUMBER);
    } else if (word == "text") {
      r = wire_.Send(target, (int)m, (int)a, (LPARAM)(intptr_t)rest.c_str(), 0, COPYDATA_TEXT);
    } else {
      std::vector<unsigned char> bytes;
      for (size_t i = 0; i + 1 < rest.size(); i += 2)
        bytes.push_back((unsigned char)strtol(rest.substr(i, 2).c_str(), nullptr, 16));
      COPYDATASTRUCT cds;
      // Built the same way HandleCopyData takes it apart. Our window goes in wParam as the sender,
      // and no bytes gives a null lpData.
      cds.dwData = ((ULONG_PTR)(m & 0xFFFF) << 16) | (ULONG_PTR)(a & 0xFFFF);
      cds.cbData = (DWORD)bytes.size();
      cds.lpData = bytes.empty() ? nullptr : bytes.data();
      r = SendMessageA(target, WM_COPYDATA, (WPARAM)window_, (LPARAM)(intptr_t)&cds);
    }
    Print("sent %lld result=%lld", m, (long long)r);
    return true;
  }

  // Anything else is a command text for the driver.
  if (!NeedTarget(&target)) return true;
  int32_t r = wire_.Send(target, CSI_MSG_INCOMING, 0, (LPARAM)(intptr_t)line.c_str(), 0,
                         COPYDATA_TEXT);
  Print("sent %d result=%d", (int)CSI_MSG_INCOMING, r);
  return true;
}
