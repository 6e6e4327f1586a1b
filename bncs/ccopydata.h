// The WM_COPYDATA wrapping that carries texts and 32-bit numbers between the
// driver and the CSI client, and a general messenger window that uses it.
//
// A wrapped message travels as WM_COPYDATA: wParam is the sender's window
// (the reply goes there), dwData holds the message number in its high 16 bits
// and a 16-bit parameter in its low 16 bits, and the data is either a text in
// a 513-byte buffer (text form) or the value written as "%08lx" in 16 bytes
// (number form). Every wrapped message is answered by a wrapped 2984 whose
// parameter is the handler's result (cut to 16 bits) and whose data repeats
// the request's data in the same form.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "support/ccallback.h"

// Sizes of the two forms on the wire (cbData).
enum {
  COPYDATA_TEXT = 513,
  COPYDATA_NUMBER = 16,
};

// Message number of the reply to a wrapped message.
enum { MSG_COPYDATA_REPLY = 2984 };

// Sends one wrapped message from `sender` to `target` and waits for it to be
// processed.
//  - Text form (form != COPYDATA_NUMBER): `data` is a pointer to a terminated
//    text (cast to LPARAM). At most 512 characters of it are sent in a
//    513-byte buffer; the caller's text is never read past its terminator.
//    When `length` is above 0 the reply text is copied back into the caller's
//    buffer: at most `length` bytes including the terminator, never more than
//    513 characters, always terminated.
//  - Number form (form == COPYDATA_NUMBER): `data` is the 32-bit value.
// Result: for message 2984 (a reply itself) the result of SendMessageA;
// otherwise the reply value (0..65535), or 0 when no reply arrived (the
// target is gone, or it does not answer with 2984); nothing is copied back
// then.
int32_t SendCopyData(HWND sender, HWND target, int message, int param, LPARAM data,
                     int length, int form);

// Text form from a block of exactly COPYDATA_TEXT bytes, sent as it is (for
// data that is not a plain text, such as three 16-bit numbers). When
// `replySize` is above 0 the reply text goes into `reply` (at most
// replySize - 1 characters, terminated), or the empty text when no reply
// came. Returns the reply value, 0 when no reply came.
int32_t SendCopyDataBlock(HWND sender, HWND target, int message, int param, const char* block,
                          char* reply, int replySize);

// Handles a WM_COPYDATA that arrived on `own` from `sender`. A 2984 is stored
// as the reply of the send that waits for it and never dispatched again. Any
// other message is unwrapped (number form: the value of up to eight leading
// hexadecimal digits as a signed 32-bit number, 0 when there are none; any other size: a text, cut to
// 513 bytes and always terminated) and sent directly to `own` as message,
// parameter as wParam and the number or a pointer to the text as lParam; the
// handler's result goes back to `sender` as a wrapped 2984 with the text as
// the handler left it. Returns the handler's result (0 for a reply or a null
// structure).
LRESULT ReceiveCopyData(HWND own, HWND sender, const COPYDATASTRUCT* cds);

// True while `lParam` is the text of a wrapped message that ReceiveCopyData
// is handing to a window procedure right now: only then may a handler take
// that lParam as a pointer (a message sent directly across the bus carries a
// plain number).
bool IsUnwrappedText(LPARAM lParam);
// Number of 2984 replies this process has received.
uint32_t GetCopyDataReplyCount();
// The reply value of the last 2984 this process received (16 bits).
int32_t GetCopyDataReplyValue();
// The reply text of the last 2984 in text form this process received.
const char* GetCopyDataReplyText();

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
  ccallback* GetOwner() const { return owner_; }
  int32_t GetInstanceId() const { return instanceId_; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND window_;
  ccallback* owner_;
  int32_t instanceId_;

  ccopydata(const ccopydata&) = delete;
  ccopydata& operator=(const ccopydata&) = delete;
};
