#include "bncs/ccopydataendpoint.h"

#include <cstdio>
#include <cstring>

namespace {

ULONG_PTR MakeDwData(int message, int param) {
  return ((ULONG_PTR)((uint32_t)message & 0xFFFF) << 16) | ((uint32_t)param & 0xFFFF);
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

}  // namespace

ccopydataendpoint::ccopydataendpoint(HWND window) : window_(window) {}

// The reply (if any) arrives on this window during the call and is stored by
// Receive.
int32_t ccopydataendpoint::SendWrapped(HWND target, int message, int param, const void* bytes,
                                       DWORD size, bool* replied) {
  COPYDATASTRUCT cds;
  cds.dwData = MakeDwData(message, param);
  cds.cbData = size;
  cds.lpData = const_cast<void*>(bytes);
  uint32_t before = replyCount_;
  LRESULT result = SendMessageA(target, WM_COPYDATA, (WPARAM)window_, (LPARAM)&cds);
  if (replied) *replied = replyCount_ != before;
  return (int32_t)result;
}

void ccopydataendpoint::CopyReplyText(char* dest, int destSize) const {
  if (!dest || destSize <= 0) return;
  size_t n = strnlen(replyText_, COPYDATA_TEXT);
  if (n > (size_t)destSize - 1) n = (size_t)destSize - 1;
  memcpy(dest, replyText_, n);
  dest[n] = 0;
}

// What a wrapped send returns: for a reply, the result of SendMessageA;
// otherwise the value of the reply that came, or 0 when none came.
int32_t ccopydataendpoint::WrappedSendResult(int message, int32_t result, bool replied) const {
  if (message == MSG_COPYDATA_REPLY) return result;
  return replied ? replyValue_ : 0;
}

int32_t ccopydataendpoint::Send(HWND target, int message, int param, LPARAM data, int length,
                                int form) {
  bool replied = false;
  int32_t result;
  if (form == COPYDATA_NUMBER) {
    char number[COPYDATA_NUMBER];
    FormatNumber(number, (uint32_t)data);
    result = SendWrapped(target, message, param, number, COPYDATA_NUMBER, &replied);
  } else {
    // The text goes out in a block of 513 bytes; the caller's text is read
    // only up to its terminator (at most 512 characters).
    char block[COPYDATA_TEXT];
    memset(block, 0, sizeof block);
    const char* text = (const char*)(intptr_t)data;
    if (text) memcpy(block, text, strnlen(text, COPYDATA_TEXT - 1));
    result = SendWrapped(target, message, param, block, COPYDATA_TEXT, &replied);
    if (message != MSG_COPYDATA_REPLY && replied && replyIsText_ && length > 0 && text) {
      int size = length < COPYDATA_TEXT + 1 ? length : COPYDATA_TEXT + 1;
      CopyReplyText((char*)(intptr_t)data, size);
    }
  }
  return WrappedSendResult(message, result, replied);
}

int32_t ccopydataendpoint::SendBlock(HWND target, int message, int param, const char* block,
                                     char* reply, int replySize) {
  bool replied = false;
  int32_t result = SendWrapped(target, message, param, block, COPYDATA_TEXT, &replied);
  if (replySize > 0 && reply) {
    if (replied && replyIsText_)
      CopyReplyText(reply, replySize);
    else
      reply[0] = 0;
  }
  return WrappedSendResult(message, result, replied);
}

LRESULT ccopydataendpoint::SendRaw(HWND target, int message, int param, const void* data,
                                   int length) {
  COPYDATASTRUCT cds;
  cds.dwData = MakeDwData(message, param);
  cds.cbData = (data && length > 0) ? (DWORD)length : 0;
  cds.lpData = const_cast<void*>(data);
  return SendMessageA(target, WM_COPYDATA, (WPARAM)window_, (LPARAM)&cds);
}

LRESULT ccopydataendpoint::Receive(HWND sender, const COPYDATASTRUCT* cds) {
  if (!cds) return 0;
  int message = (int)((cds->dwData >> 16) & 0xFFFF);
  int param = (int)(cds->dwData & 0xFFFF);
  DWORD size = cds->lpData ? cds->cbData : 0;

  if (message == MSG_COPYDATA_REPLY) {
    replyValue_ = param;
    ++replyCount_;
    if (cds->cbData != COPYDATA_NUMBER) {
      CopyWrappedText(replyText_, cds->lpData, size);
      replyIsText_ = true;
    } else {
      replyIsText_ = false;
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
    LRESULT r = dispatch ? SendMessageA(window_, (UINT)message, (WPARAM)param, signedValue) : 0;
    char number[COPYDATA_NUMBER];
    FormatNumber(number, value);
    SendWrapped(sender, MSG_COPYDATA_REPLY, (int)(r & 0xFFFF), number, COPYDATA_NUMBER, nullptr);
    return r;
  }

  // Text form (any size other than 16): a private copy of at most 513
  // bytes, always terminated, that the handler may change and that goes
  // back in the reply.
  char text[COPYDATA_TEXT + 1];
  CopyWrappedText(text, cds->lpData, size);
  LRESULT r = 0;
  if (dispatch) {
    if (unwrappedDepth_ < MAX_NESTING) unwrapped_[unwrappedDepth_] = text;
    ++unwrappedDepth_;
    r = SendMessageA(window_, (UINT)message, (WPARAM)param, (LPARAM)(intptr_t)text);
    --unwrappedDepth_;
  }
  SendWrapped(sender, MSG_COPYDATA_REPLY, (int)(r & 0xFFFF), text, COPYDATA_TEXT, nullptr);
  return r;
}

bool ccopydataendpoint::IsUnwrappedText(LPARAM lParam) const {
  int depth = unwrappedDepth_ < MAX_NESTING ? unwrappedDepth_ : MAX_NESTING;
  for (int i = depth - 1; i >= 0; --i)
    if ((LPARAM)(intptr_t)unwrapped_[i] == lParam) return true;
  return false;
}
