// The WM_COPYDATA wrapping that carries texts and 32-bit numbers between the
// driver and the CSI client, seen from one window.
//
// A wrapped message travels as WM_COPYDATA: wParam is the sender's window
// (the reply goes there), dwData holds the message number in its high 16 bits
// and a 16-bit parameter in its low 16 bits, and the data is either a text in
// a 513-byte buffer (text form) or the value written as "%08lx" in 16 bytes
// (number form). Every wrapped message is answered by a wrapped 2984 whose
// parameter is the handler's result (cut to 16 bits) and whose data repeats
// the request's data in the same form.
//
// An endpoint belongs to one window: it sends from that window, unwraps what
// arrives on it and keeps the replies that arrive on it. Two endpoints in one
// process never see each other's replies or texts.
#pragma once
#include <cstdint>

#include "platform/window.h"

// Sizes of the two forms on the wire (cbData).
enum {
  COPYDATA_TEXT = 513,
  COPYDATA_NUMBER = 16,
};

// Message number of the reply to a wrapped message.
enum { MSG_COPYDATA_REPLY = 2984 };

class ccopydataendpoint {
 public:
  explicit ccopydataendpoint(HWND window = 0);

  // The window this endpoint sends from and receives on.
  void SetWindow(HWND window) { window_ = window; }
  HWND Window() const { return window_; }

  // Sends one wrapped message to `target` and waits for it to be processed.
  //  - Text form (form != COPYDATA_NUMBER): `data` is a pointer to a
  //    terminated text (cast to LPARAM). At most 512 characters of it are
  //    sent in a 513-byte buffer; the caller's text is never read past its
  //    terminator. When `length` is above 0 the reply text is copied back
  //    into the caller's buffer: at most `length` bytes including the
  //    terminator, never more than 513 characters, always terminated.
  //  - Number form (form == COPYDATA_NUMBER): `data` is the 32-bit value.
  // Result: for message 2984 (a reply itself) the result of SendMessageA;
  // otherwise the reply value (0..65535), or 0 when no reply arrived (the
  // target is gone, or it does not answer with 2984); nothing is copied
  // back then.
  int32_t Send(HWND target, int message, int param, LPARAM data, int length, int form);

  // Text form from a block of exactly COPYDATA_TEXT bytes, sent as it is
  // (for data that is not a plain text, such as three 16-bit numbers). When
  // `replySize` is above 0 the reply text goes into `reply` (at most
  // replySize - 1 characters, terminated), or the empty text when no reply
  // came. Returns the reply value, 0 when no reply came.
  int32_t SendBlock(HWND target, int message, int param, const char* block, char* reply,
                    int replySize);

  // One WM_COPYDATA with the caller's data and length as they are, without
  // waiting for a wrapped reply. Returns the result of SendMessageA.
  LRESULT SendRaw(HWND target, int message, int param, const void* data, int length);

  // Handles a WM_COPYDATA that arrived on this endpoint's window from
  // `sender`. A 2984 is stored as the reply of the send that waits for it and
  // never dispatched again. Any other message is unwrapped (number form: the
  // value of up to eight leading hexadecimal digits as a signed 32-bit
  // number, 0 when there are none; any other size: a text, cut to 513 bytes
  // and always terminated) and sent directly to the window as message,
  // parameter as wParam and the number or a pointer to the text as lParam;
  // the handler's result goes back to `sender` as a wrapped 2984 with the
  // text as the handler left it. Returns the handler's result (0 for a reply
  // or a null structure).
  LRESULT Receive(HWND sender, const COPYDATASTRUCT* cds);

  // True while `lParam` is the text of a wrapped message that Receive is
  // handing to the window procedure right now: only then may a handler take
  // that lParam as a pointer (a message sent directly across the bus carries
  // a plain number).
  bool IsUnwrappedText(LPARAM lParam) const;

  // Number of 2984 replies received on this window.
  uint32_t ReplyCount() const { return replyCount_; }
  // The value of the last of them (16 bits).
  int32_t ReplyValue() const { return replyValue_; }
  // The text of the last of them in text form.
  const char* ReplyText() const { return replyText_; }

 private:
  // One WM_COPYDATA to `target`; waits. `replied` tells whether a reply
  // arrived meanwhile.
  int32_t SendWrapped(HWND target, int message, int param, const void* bytes, DWORD size,
                      bool* replied);
  void CopyReplyText(char* dest, int destSize) const;
  int32_t WrappedSendResult(int message, int32_t result, bool replied) const;

  // Texts of wrapped messages being handed to the window procedure right
  // now (nested deliveries stack up). Deeper nesting than this is still
  // delivered; only IsUnwrappedText cannot vouch for the deeper buffers.
  enum { MAX_NESTING = 64 };

  HWND window_;
  // Sends nest (a wrapped message may arrive while a send waits for its
  // reply), so the value and text belong to the last reply received,
  // whichever send it answered.
  int32_t replyValue_ = 0;
  char replyText_[COPYDATA_TEXT + 1] = {};
  bool replyIsText_ = false;
  uint32_t replyCount_ = 0;
  const char* unwrapped_[MAX_NESTING] = {};
  int unwrappedDepth_ = 0;

  ccopydataendpoint(const ccopydataendpoint&) = delete;
  ccopydataendpoint& operator=(const ccopydataendpoint&) = delete;
};
