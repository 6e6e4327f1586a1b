#include "bncs/ccopydata.h"

#include <cstdio>
#include <cstring>

#include "support/events.h"
#include "support/hiddenwindow.h"

namespace {

// Reply state shared by every wrapped send of the process. Sends nest (a
// wrapped message may arrive while a send waits for its reply), so the value
// and text belong to the last reply received, whichever send it answered.
int32_t g_replyValue = 0;
char g_replyText[COPYDATA_TEXT + 1];
bool g_replyIsText = false;
uint32_t g_replyCount = 0;
LRESULT g_lastSendResult = 0;

// Texts of wrapped messages being handed to window procedures right now
// (nested deliveries stack up). Deeper nesting than this is still delivered;
// only the check in IsUnwrappedText cannot vouch for the deeper buffers.
const int kMaxNesting = 64;
const char* g_unwrapped[kMaxNesting];
int g_unwrappedDepth = 0;

ULONG_PTR MakeDwData(int message, int param) {
  return ((ULONG_PTR)((uint32_t)message & 0xFFFF) << 16) | ((uint32_t)param & 0xFFFF);
}

// One WM_COPYDATA from sender to target; waits. The reply (if any) arrives on
// the sender's window during the call and is stored by ReceiveCopyData.
// `replied` tells whether a reply arrived meanwhile.
int32_t SendWrapped(HWND sender, HWND target, int message, int param, const void* bytes,
                    DWORD size, bool* replied) {
  COPYDATASTRUCT cds;
  cds.dwData = MakeDwData(message, param);
  cds.cbData = size;
  cds.lpData = const_cast<void*>(bytes);
  uint32_t before = g_replyCount;
  g_lastSendResult = SendMessageA(target, WM_COPYDATA, (WPARAM)sender, (LPARAM)&cds);
  if (replied) *replied = g_replyCount != before;
  return (int32_t)g_lastSendResult;
}

void CopyReplyText(char* dest, int destSize) {
  if (!dest || destSize <= 0) return;
  size_t n = strnlen(g_replyText, COPYDATA_TEXT);
  if (n > (size_t)destSize - 1) n = (size_t)destSize - 1;
  memcpy(dest, g_replyText, n);
  dest[n] = 0;
}

// Up to eight leading hexadecimal digits; anything else ends the number.
uint32_t ParseHexNumber(const void* data, DWORD size) {
  if (!data) return 0;
  const unsigned char* p = (const unsigned char*)data;
  DWORD limit = size < 8 ? size : 8;
  uint32_t value = 0;
  for (DWORD i = 0; i < limit; ++i) {
    int digit;
    unsigned char c = p[i];
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    value = (value << 4) | (uint32_t)digit;
  }
  return value;
}

void FormatNumber(char* buffer, uint32_t value) {
  memset(buffer, 0, COPYDATA_NUMBER);
  snprintf(buffer, COPYDATA_NUMBER, "%08lx", (unsigned long)value);
}

// The text of a message in text form, whatever its size: at most 513 bytes
// of it in a buffer of COPYDATA_TEXT + 1 bytes, the rest zero, so it is
// always terminated.
void CopyWrappedText(char* dest, const void* data, DWORD size) {
  DWORD n = size < (DWORD)COPYDATA_TEXT ? size : (DWORD)COPYDATA_TEXT;
  memset(dest, 0, COPYDATA_TEXT + 1);
  if (n) memcpy(dest, data, n);
}

// What a wrapped send returns: for a reply, the result of SendMessageA;
// otherwise the value of the reply that came, or 0 when none came.
int32_t WrappedSendResult(int message, int32_t result, bool replied) {
  if (message == MSG_COPYDATA_REPLY) return result;
  return replied ? g_replyValue : 0;
}

}  // namespace

int32_t SendCopyData(HWND sender, HWND target, int message, int param, LPARAM data, int length,
                     int form) {
  bool replied = false;
  int32_t result;
  if (form == COPYDATA_NUMBER) {
    char number[COPYDATA_NUMBER];
    FormatNumber(number, (uint32_t)data);
    result = SendWrapped(sender, target, message, param, number, COPYDATA_NUMBER, &replied);
  } else {
    // The text goes out in a block of 513 bytes; the caller's text is read
    // only up to its terminator (at most 512 characters).
    char block[COPYDATA_TEXT];
    memset(block, 0, sizeof block);
    const char* text = (const char*)(intptr_t)data;
    if (text) memcpy(block, text, strnlen(text, COPYDATA_TEXT - 1));
    result = SendWrapped(sender, target, message, param, block, COPYDATA_TEXT, &replied);
    if (message != MSG_COPYDATA_REPLY && replied && g_replyIsText && length > 0 && text) {
      int size = length < COPYDATA_TEXT + 1 ? length : COPYDATA_TEXT + 1;
      CopyReplyText((char*)(intptr_t)data, size);
    }
  }
  return WrappedSendResult(message, result, replied);
}

int32_t SendCopyDataBlock(HWND sender, HWND target, int message, int param, const char* block,
                          char* reply, int replySize) {
  bool replied = false;
  int32_t result = SendWrapped(sender, target, message, param, block, COPYDATA_TEXT, &replied);
  if (replySize > 0 && reply) {
    if (replied && g_replyIsText)
      CopyReplyText(reply, replySize);
    else
      reply[0] = 0;
  }
  return WrappedSendResult(message, result, replied);
}

LRESULT ReceiveCopyData(HWND own, HWND sender, const COPYDATASTRUCT* cds) {
  if (!cds) return 0;
  int message = (int)((cds->dwData >> 16) & 0xFFFF);
  int param = (int)(cds->dwData & 0xFFFF);
  DWORD size = cds->lpData ? cds->cbData : 0;

  if (message == MSG_COPYDATA_REPLY) {
    g_replyValue = param;
    ++g_replyCount;
    if (cds->cbData != COPYDATA_NUMBER) {
      CopyWrappedText(g_replyText, cds->lpData, size);
      g_replyIsText = true;
    } else {
      g_replyIsText = false;
    }
    return 0;
  }

  // The window system's own messages (WM_CREATE, WM_COPYDATA, ...) carry
  // structures, not a text or a number: never handed on, answered with 0.
  bool dispatch = message >= WM_USER;

  if (cds->cbData == COPYDATA_NUMBER) {
    uint32_t value = ParseHexNumber(cds->lpData, size);
    // The number form carries a signed 32-bit value (lParam of 32 bits).
    LPARAM signedValue = (LPARAM)(int32_t)value;
    LRESULT r = dispatch ? SendMessageA(own, (UINT)message, (WPARAM)param, signedValue) : 0;
    char number[COPYDATA_NUMBER];
    FormatNumber(number, value);
    SendWrapped(own, sender, MSG_COPYDATA_REPLY, (int)(r & 0xFFFF), number, COPYDATA_NUMBER,
                nullptr);
    return r;
  }

  // Text form (any size other than 16): a private copy of at most 513
  // bytes, always terminated, that the handler may change and that goes
  // back in the reply.
  char text[COPYDATA_TEXT + 1];
  CopyWrappedText(text, cds->lpData, size);
  LRESULT r = 0;
  if (dispatch) {
    if (g_unwrappedDepth < kMaxNesting) g_unwrapped[g_unwrappedDepth] = text;
    ++g_unwrappedDepth;
    r = SendMessageA(own, (UINT)message, (WPARAM)param, (LPARAM)(intptr_t)text);
    --g_unwrappedDepth;
  }
  SendWrapped(own, sender, MSG_COPYDATA_REPLY, (int)(r & 0xFFFF), text, COPYDATA_TEXT, nullptr);
  return r;
}

bool IsUnwrappedText(LPARAM lParam) {
  int depth = g_unwrappedDepth < kMaxNesting ? g_unwrappedDepth : kMaxNesting;
  for (int i = depth - 1; i >= 0; --i)
    if ((LPARAM)(intptr_t)g_unwrapped[i] == lParam) return true;
  return false;
}

uint32_t GetCopyDataReplyCount() { return g_replyCount; }
int32_t GetCopyDataReplyValue() { return g_replyValue; }
const char* GetCopyDataReplyText() { return g_replyText; }

// ---------------------------------------------------------------------------

ccopydata::ccopydata(ccallback* owner, const char* className, int32_t instanceId)
    : window_(0), owner_(owner), instanceId_(instanceId) {
  window_ = CreateHiddenWindow(className, &ccopydata::WindowProc, this);
}

ccopydata::~ccopydata() {
  if (window_) {
    // No events to the owner while the window goes away.
    DestroyHiddenWindow(window_);
    window_ = 0;
  }
}

int32_t ccopydata::SendText(HWND target, int message, int param, const char* text) {
  return SendCopyData(window_, target, message, param, (LPARAM)(intptr_t)text, 0, COPYDATA_TEXT);
}

LRESULT ccopydata::SendRaw(HWND target, int message, int param, const void* data, int length) {
  COPYDATASTRUCT cds;
  cds.dwData = MakeDwData(message, param);
  cds.cbData = (data && length > 0) ? (DWORD)length : 0;
  cds.lpData = const_cast<void*>(data);
  return SendMessageA(target, WM_COPYDATA, (WPARAM)window_, (LPARAM)&cds);
}

HWND ccopydata::FindWindowByTitle(const char* title) {
  if (!title) return 0;
  return FindWindowA(nullptr, title);
}

LRESULT ccopydata::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ccopydata* self = (ccopydata*)HiddenWindowObject(hwnd, msg, lParam);
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_COPYDATA) {
    ReceiveCopyData(hwnd, (HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);
    return 1;
  }
  if (!self->owner_) return 0;
  return self->owner_->OnCallback(self->instanceId_, EV_COPYDATA_MSG, (int32_t)msg,
                                  (int32_t)wParam, 0, (void*)(intptr_t)lParam);
}
