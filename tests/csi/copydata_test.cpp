// The WM_COPYDATA wrapping within one process: both forms, replies, and
// wrapped messages of every malformed shape a peer could send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bncs/ccopydata.h"
#include "support/events.h"
#include "tests/common/eventrecorder.h"
#include "tests/common/testenv.h"

namespace {

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool isText;
  std::string text;
};

// A window that unwraps WM_COPYDATA and records what it is handed.
class Peer {
 public:
  // The class reserves one pointer of extra window memory, and `this` goes in as the create
  // parameter so WM_CREATE can store it there before SetWindow ties the endpoint to the new
  // window. A second Peer's RegisterClassA finds the class already registered, and CreateWindowExA
  // still uses it.
  Peer() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = &Peer::Proc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = "copydata_peer";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "copydata_peer", "copydata_peer", 0, 0, 0, 1, 1, 0, nullptr,
                           nullptr, this);
    wire.SetWindow(hwnd);
  }
  // Slot 0 is cleared before destruction so that messages sent while the window is destroyed reach
  // DefWindowProcA (see Proc) instead of a Peer that is going away.
  ~Peer() {
    SetWindowLongPtrA(hwnd, 0, 0);
    DestroyWindow(hwnd);
  }

  HWND hwnd = 0;
  ccopydataendpoint wire;
  std::vector<Received> got;
  // The value Proc returns for every unwrapped message; the sender gets only its low 16 bits
  // (0x12345 becomes 0x2345).
  LRESULT answer = 1;
  const char* rewrite = nullptr;  // the handler writes this into a received text

 private:
  // Messages that arrive before WM_CREATE find slot 0 still zero and go to DefWindowProcA.
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
      SetWindowLongPtrA(h, 0, (LONG_PTR)((CREATESTRUCTA*)(intptr_t)lParam)->lpCreateParams);
      return 0;
    }
    Peer* self = (Peer*)GetWindowLongPtrA(h, 0);
    if (!self) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg == WM_COPYDATA) {
      // Receive hands the unwrapped message back to this same procedure, where the branch below
      // records it. Returning 1 here is the WM_COPYDATA result a raw sender sees.
      self->wire.Receive((HWND)wParam, (const COPYDATASTRUCT*)(intptr_t)lParam);
      return 1;
    }
    // The endpoint decides whether lParam is a text it unwrapped. Only then is lParam read as a
    // string and possibly overwritten.
    Received r{msg, wParam, lParam, self->wire.IsUnwrappedText(lParam), ""};
    if (r.isText) {
      char* text = (char*)(intptr_t)lParam;
      r.text = text;
      // The text written into the unwrapped buffer is what the sender's endpoint copies back into
      // the caller's text as the reply.
      if (self->rewrite) strcpy(text, self->rewrite);
    }
    self->got.push_back(r);
    return self->answer;
  }
};

// A window that never answers a wrapped message.
LRESULT CALLBACK SilentProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcA(h, msg, w, l); }

// DefWindowProcA answers WM_COPYDATA with 0 and sends no reply, so a Send to this window returns
// 0.
HWND MakeSilentWindow() {
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = &SilentProc;
  wc.lpszClassName = "copydata_silent";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "copydata_silent", "copydata_silent", 0, 0, 0, 1, 1, 0, nullptr,
                         nullptr, nullptr);
}

// This bypasses the sender's endpoint, so exactly `size` bytes arrive as given. The message sits
// above bit 16 of dwData and the low 16 bits of param below it: message 2190 with param 9 gives
// 0x088E0009.
LRESULT SendRawCopyData(HWND from, HWND to, int message, int param, const void* data,
                        DWORD size) {
  COPYDATASTRUCT cds;
  cds.dwData = ((ULONG_PTR)message << 16) | (ULONG_PTR)(param & 0xFFFF);
  cds.cbData = size;
  cds.lpData = const_cast<void*>(data);
  return SendMessageA(to, WM_COPYDATA, (WPARAM)from, (LPARAM)(intptr_t)&cds);
}

}  // namespace

// The handler's 0x12345 comes back as 0x2345. wParam 0x8007 fits in 16 bits and survives
// unchanged.
TEST(CopyData, TextFormIsDeliveredAndTheResultComesBackCutTo16Bits) {
  Peer sender, receiver;
  char text[COPYDATA_TEXT] = "IP 7 1 10 3";
  receiver.answer = 0x12345;
  int32_t r = sender.wire.Send(receiver.hwnd, 2189, 0x8007, (LPARAM)(intptr_t)text, 0,
                           COPYDATA_TEXT);
  ASSERT_EQ(receiver.got.size(), 1u);
  EXPECT_EQ(receiver.got[0].msg, 2189u);
  EXPECT_EQ(receiver.got[0].wParam, 0x8007u);
  EXPECT_TRUE(receiver.got[0].isText);
  EXPECT_EQ(receiver.got[0].text, "IP 7 1 10 3");
  EXPECT_EQ(r, 0x2345);
  EXPECT_TRUE(sender.got.empty()) << "the reply is stored, never dispatched";
}

// Length 64 copies the whole reply back. Length 4 keeps three characters plus the terminator
// ("cha"). Length 0 copies nothing back.
TEST(CopyData, ReplyTextIsCopiedBackWithinTheGivenLength) {
  Peer sender, receiver;
  receiver.rewrite = "changed by handler";
  char text[64] = "original";
  sender.wire.Send(receiver.hwnd, 2169, 0, (LPARAM)(intptr_t)text, sizeof text,
               COPYDATA_TEXT);
  EXPECT_STREQ(text, "changed by handler");

  char small[8] = "abc";
  sender.wire.Send(receiver.hwnd, 2169, 0, (LPARAM)(intptr_t)small, 4, COPYDATA_TEXT);
  EXPECT_STREQ(small, "cha") << "at most length bytes, terminated";

  char untouched[16] = "keep";
  sender.wire.Send(receiver.hwnd, 2169, 0, (LPARAM)(intptr_t)untouched, 0,
               COPYDATA_TEXT);
  EXPECT_STREQ(untouched, "keep");
}

// 0xFFFFFFFF arrives as the signed 32-bit value -1, widened to LPARAM.
TEST(CopyData, NumberFormDeliversTheValue) {
  Peer sender, receiver;
  for (uint32_t v : {0u, 999u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    receiver.got.clear();
    sender.wire.Send(receiver.hwnd, 2180, 3, (LPARAM)v, 0, COPYDATA_NUMBER);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_FALSE(receiver.got[0].isText);
    EXPECT_EQ(receiver.got[0].lParam, (LPARAM)(int32_t)v) << "a signed 32-bit number";
  }
}

// As the cases show, exactly 16 bytes are read as up to eight hexadecimal digits. Any other size
// is a text, cut to 513 characters.
TEST(CopyData, MalformedWrappedMessagesGetDefinedResults) {
  struct Case {
    const char* name;
    std::string bytes;
    DWORD size;
    bool number;
    uint32_t value;      // number form
    std::string text;    // text form
  };
  std::string longText(600, 'x');
  std::vector<Case> cases = {
      {"eight hex digits spelling 999", std::string("000003e7\0\0\0\0\0\0\0\0", 16), 16, true,
       999, ""},
      {"upper-case digits", std::string("000003E7\0\0\0\0\0\0\0\0", 16), 16, true, 999, ""},
      {"fewer digits", std::string("3e7\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 16, true, 999, ""},
      {"not hexadecimal", std::string("zz00000000000000", 16), 16, true, 0, ""},
      {"more than eight digits", "1234567890abcdef", 16, true, 0x12345678, ""},
      {"unterminated short text", "IP 7", 4, false, 0, "IP 7"},
      {"17 bytes are a text", std::string("0000000a\0\0\0\0\0\0\0\0\0", 17), 17, false, 0,
       "0000000a"},
      {"text longer than the form is cut", longText, 600, false, 0, std::string(513, 'x')},
      {"empty text", "", 0, false, 0, ""},
  };
  Peer sender, receiver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.got.clear();
    // Every case, malformed or not, must add exactly one reply to the sender's count.
    uint32_t replies = sender.wire.ReplyCount();
    // A private copy of exactly `size` bytes, so reading past it is caught.
    std::vector<char> data(c.bytes.begin(), c.bytes.end());
    LRESULT r = SendRawCopyData(sender.hwnd, receiver.hwnd, 2190, 9,
                                data.empty() ? nullptr : data.data(), c.size);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0].msg, 2190u);
    EXPECT_EQ(receiver.got[0].wParam, 9u);
    EXPECT_EQ(receiver.got[0].isText, !c.number);
    if (c.number)
      EXPECT_EQ((uint32_t)receiver.got[0].lParam, c.value);
    else
      EXPECT_EQ(receiver.got[0].text, c.text);
    EXPECT_EQ(sender.wire.ReplyCount(), replies + 1) << "every wrapped message is answered";
  }
}

// A null structure returns 0 and dispatches nothing. Null data of number size yields 0, and null
// data of text size yields an empty text, so two messages are recorded.
TEST(CopyData, NullStructureAndNullDataAreHarmless) {
  Peer sender, receiver;
  EXPECT_EQ(receiver.wire.Receive(sender.hwnd, nullptr), 0);
  SendRawCopyData(sender.hwnd, receiver.hwnd, 2190, 0, nullptr, 16);
  SendRawCopyData(sender.hwnd, receiver.hwnd, 2189, 0, nullptr, 513);
  ASSERT_EQ(receiver.got.size(), 2u);
  EXPECT_EQ(receiver.got[0].lParam, 0);
  EXPECT_EQ(receiver.got[1].text, "");
}

// The stored reply value is the param of dwData (5, then 6), not the bytes sent. The 16-byte
// "00000001" changes only the value and leaves the text "stored".
TEST(CopyData, AWrapped2984IsStoredAsTheReplyAndNeverDispatched) {
  Peer sender, receiver;
  SendRawCopyData(sender.hwnd, receiver.hwnd, MSG_COPYDATA_REPLY, 5, "stored", 7);
  EXPECT_TRUE(receiver.got.empty());
  EXPECT_EQ(receiver.wire.ReplyCount(), 1u);
  EXPECT_EQ(receiver.wire.ReplyValue(), 5);
  EXPECT_STREQ(receiver.wire.ReplyText(), "stored");
  // The reply belongs to the window it arrived on: another window of the
  // process sees nothing of it.
  EXPECT_EQ(sender.wire.ReplyCount(), 0u);
  EXPECT_STREQ(sender.wire.ReplyText(), "");

  // A number-form reply keeps the reply text.
  char number[16] = "00000001";
  SendRawCopyData(sender.hwnd, receiver.hwnd, MSG_COPYDATA_REPLY, 6, number, sizeof number);
  EXPECT_EQ(receiver.wire.ReplyValue(), 6);
  EXPECT_STREQ(receiver.wire.ReplyText(), "stored");
  EXPECT_TRUE(receiver.got.empty());
}

// A silent window or a zero handle gives 0, and the caller's text keeps "mine". SendBlock clears
// its reply buffer when nothing answers.
TEST(CopyData, NoReplyGivesZeroAndLeavesTheCallersText) {
  Peer sender, receiver;
  receiver.answer = 44;
  char text[32] = "first";
  ASSERT_EQ(sender.wire.Send(receiver.hwnd, 2189, 0, (LPARAM)(intptr_t)text, 0,
                         COPYDATA_TEXT),
            44);
  HWND silent = MakeSilentWindow();
  strcpy(text, "mine");
  EXPECT_EQ(sender.wire.Send(silent, 2189, 0, (LPARAM)(intptr_t)text, sizeof text,
                         COPYDATA_TEXT),
            0);
  EXPECT_STREQ(text, "mine");
  EXPECT_EQ(sender.wire.Send(0, 2189, 0, (LPARAM)(intptr_t)text, sizeof text,
                         COPYDATA_TEXT),
            0);
  char block[COPYDATA_TEXT] = {0};
  char reply[16] = "x";
  EXPECT_EQ(sender.wire.SendBlock(silent, 2164, 0, block, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "");
  DestroyWindow(silent);
}

// All 513 bytes are sent despite the zero at offset 1, but the handler reads the text only up to
// that zero, hence "\x01". The reply buffer is one byte larger than the block.
TEST(CopyData, BlockFormSendsAll513Bytes) {
  Peer sender, receiver;
  char block[COPYDATA_TEXT];
  memset(block, 0, sizeof block);
  block[0] = 1;
  block[2] = 2;  // zero bytes in between do not end the data
  block[512] = 'z';
  receiver.rewrite = "answer";
  char reply[COPYDATA_TEXT + 1];
  EXPECT_EQ(sender.wire.SendBlock(receiver.hwnd, 2164, 0, block, reply, sizeof reply),
            1);
  ASSERT_EQ(receiver.got.size(), 1u);
  EXPECT_EQ(receiver.got[0].text, "\x01");
  EXPECT_STREQ(reply, "answer");
}

// --- the messenger ---------------------------------------------------------

TEST(CopyDataMessenger, OtherMessagesGoToTheOwnerAsEvent6145) {
  // A plain message becomes event EV_COPYDATA_MSG with the messenger's instance id. The message
  // goes in first, wParam in second, lParam in data, and third is 0; the owner's result is what
  // SendMessageA returns.
  EventRecorder owner;
  owner.result = 31;
  ccopydata messenger(&owner, "cd_test", 17);
  ASSERT_NE(messenger.GetWindow(), (HWND)0);
  EXPECT_EQ(SendMessageA(messenger.GetWindow(), 1234, 5, 6), 31);
  ASSERT_EQ(owner.events.size(), 1u);
  const RecordedEvent& e = owner.events[0];
  EXPECT_EQ(e.instanceId, 17);
  EXPECT_EQ(e.code, EV_COPYDATA_MSG);
  EXPECT_EQ(e.first, 1234);
  EXPECT_EQ(e.second, 5);
  EXPECT_EQ(e.third, 0);
  EXPECT_EQ(e.data, 6);

  // Without an owner, a plain message gets 0.
  ccopydata noOwner(nullptr, "cd_test2", 0);
  EXPECT_EQ(SendMessageA(noOwner.GetWindow(), 1234, 5, 6), 0);
}

// The owner's result 3 travels back to the sender as the reply value.
TEST(CopyDataMessenger, WrappedMessagesAreUnwrappedForTheOwnerAndAnswered) {
  EventRecorder owner;
  owner.result = 3;
  ccopydata messenger(&owner, "cd_test", 1);
  Peer peer;
  char text[COPYDATA_TEXT] = "hello";
  int32_t r = peer.wire.Send(messenger.GetWindow(), 2300, 4, (LPARAM)(intptr_t)text, 0,
                           COPYDATA_TEXT);
  EXPECT_EQ(r, 3);
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_EQ(owner.events[0].first, 2300);
  EXPECT_EQ(owner.events[0].second, 4);

  // SendText from the messenger to a peer; the reply value comes back.
  peer.answer = 9;
  EXPECT_EQ(messenger.SendText(peer.hwnd, 2165, 1, "to peer"), 9);
  ASSERT_EQ(peer.got.size(), 1u);
  EXPECT_EQ(peer.got[0].text, "to peer");

  // SendRaw: the caller's bytes as they are, the result of the send.
  peer.got.clear();
  char number[16] = "000003e7";
  // SendRaw returns 1, the WM_COPYDATA result of the peer's procedure. The peer reads the 16 bytes
  // as the number 0x3e7 = 999.
  EXPECT_EQ(messenger.SendRaw(peer.hwnd, 2190, 2, number, sizeof number), 1);
  ASSERT_EQ(peer.got.size(), 1u);
  EXPECT_EQ(peer.got[0].lParam, 999);
}

// The messenger's own title finds its window. An unknown title or a null title gives 0.
TEST(CopyDataMessenger, FindWindowByTitle) {
  ccopydata messenger(nullptr, "cd_findme", 0);
  EXPECT_EQ(messenger.FindWindowByTitle("cd_findme"), messenger.GetWindow());
  EXPECT_EQ(messenger.FindWindowByTitle("no such window"), (HWND)0);
  EXPECT_EQ(messenger.FindWindowByTitle(nullptr), (HWND)0);
}
