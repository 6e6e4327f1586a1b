// The driver's link to the CSI client, the program on the same workstation
// through which every BNCS driver reaches the control system. The two talk
// only with window messages: the link owns a hidden top-level window of class
// "CSILINK" through which it announces itself, learns the CSI client's window,
// registers the device number, sends command texts and receives commands and
// mode changes (raised on the owner as EV_CSI_... events).
//
// Everything runs on the thread of the main loop. Sends wait for the
// receiver (SendMessageA; the announce, which reaches every program, only for
// a short while); replies and commands of the CSI client arrive nested, while
// a send waits.
#pragma once
#include <cstdint>

#include "bncs/ccopydataendpoint.h"
#include "platform/window.h"
#include "support/ccallback.h"

class ccopydata;

// Window messages between the driver and the CSI client.
enum {
  CSI_MSG_ANNOUNCE = 49153,      // 0xC001: broadcast (lParam 0) or check (lParam 2)
  CSI_MSG_ANSWER = 2032,         // CSI client -> driver: wParam its window, lParam workstation
  CSI_MSG_STATUS = 2034,         // driver status: 4 connected, 2 closing
  CSI_MSG_WORDPAIR = 2037,
  CSI_MSG_COMMAND = 2124,        // command texts (GS, IW, RC, ...)
  CSI_MSG_RM = 2159,             // second send of an RM text
  CSI_MSG_TRIPLE_REQUEST = 2164,
  CSI_MSG_TEXT = 2165,
  CSI_MSG_DG = 2169,
  CSI_MSG_CLOSE = 2175,          // CSI client -> driver: close
  CSI_MSG_REQUEST = 2179,
  CSI_MSG_TXRX = 2180,
  CSI_MSG_POLL = 2181,
  CSI_MSG_REGISTER = 2184,       // lParam: device | 0x8000
  CSI_MSG_NOTIFY_DEVICE = 2185,
  CSI_MSG_DEREGISTER = 2186,
  CSI_MSG_REVERTIVE = 2187,      // revertive (poll answer, published change)
  CSI_MSG_REVERTIVE_QUERY = 2188,// revertive answering a query
  CSI_MSG_INCOMING = 2189,       // CSI client -> driver: command text
  CSI_MSG_RXONLY = 2190,
  CSI_MSG_VALUE = 2215,
  CSI_MSG_NOTIFY_A = 2224,
  CSI_MSG_NOTIFY_B = 2234,
  CSI_MSG_NOTIFY_C = 2244,
  CSI_MSG_TRIPLE = 2274,
  CSI_MSG_NUMBER = 2275,
  CSI_MSG_TRIPLE_B = 2276,
};

// Status values carried by CSI_MSG_STATUS.
enum { CSI_STATUS_CLOSING = 2, CSI_STATUS_CONNECTED = 4 };

// Bit 15 of a 16-bit parameter (a device number or a workstation).
enum { CSI_BIT15 = 0x8000 };

// Family codes of ParseCommand.
enum {
  CSI_FAMILY_R = 0x1000,
  CSI_FAMILY_G = 0x2000,
  CSI_FAMILY_I = 0x3000,
  CSI_FAMILY_OTHER = 0x4000,
};

class ccsilink : public ccallback {
 public:
  // Registers "CSILINK", creates the link window and the messenger (class
  // "cd_csilink", instance id 0, this link as its owner).
  ccsilink();
  virtual ~ccsilink();

  // Events from the messenger are ignored.
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  // Broadcasts the announce; true when the CSI client answered with 2032
  // during it (the client's window and workstation number are then known).
  bool Connect(ccallback* owner, int workstation);
  // Device 1..999: 2184 with bit 15 set, marks the link registered, returns
  // the CSI client's result. Any other number: -1, nothing sent.
  int RegisterDevice(int device);
  // Device 1..999: 2185 without bit 15. Otherwise -1, nothing sent.
  int NotifyDevice(int device);
  // Status "closing" (2034, lParam 2), then 2186 when registered.
  void Disconnect();
  // Asks the CSI client for a second answer; false (and the CSI window is
  // forgotten) when none came.
  bool CheckConnection();
  // Whether the CSI client's window still exists: false before Connect,
  // after an announce nobody answered, and once the client has ended.
  bool HasCsiClient() const;
  // For a CSI client restarted under a running driver: announces again, with
  // the owner and workstation number of Connect, and registers the device of
  // the last RegisterDevice with the client that answers. True when one did.
  bool Reannounce();
  int SendWordPair(WPARAM wParam, int low, int high);
  int SendValue(LPARAM lParam, WPARAM wParam);

  // Command texts, sent wrapped as 2124 with the device number as parameter
  // (bit 15 set when `flag` is true). The workstation number is the link's.
  // Return 0 (SendRM: the reply value of its second send).
  int SendGS(int device, int n2, int n3, bool flag);
  int SendGP(int device, int n2, int n3);
  int SendGQ(int device, int n2, int n3);
  int SendIW(int device, const char* text, int slot, bool flag);
  int SendIP(int device, int firstSlot, int lastSlot);
  int SendIQ(int device, int firstSlot, int lastSlot);
  // A null text sends the form with ",---".
  int SendRC(int device, int n2, int n3, const char* text, bool flag);
  int SendRM(int device, int n2, int n3, const char* text, long number);
  int SendRP(int device, int n2, int n3);
  int SendRQ(int device, int n2, int n3);

  // Revertives: 2187, or 2188 when `secondMessage` is true; the parameter is
  // `param` with bit 15 set when `last` is true. 1 when sent, 0 (nothing
  // sent) when a number is out of range.
  int SendRR(int device, int n2, int n3, int param, bool secondMessage, bool last);
  int SendIR(int device, int slot, const char* text, int param, bool secondMessage, bool last);
  int SendGR(int device, int n2, int n3, int param, bool secondMessage, bool last);

  // "DG %d %d" as 2169; the reply text goes into `dest` (at most `length`
  // bytes including the terminator). Nothing is sent when length is 0.
  int RequestDG(int n1, int n2, char* dest, int length);
  // Triple (a, b, c) as 2164; the reply text into `dest` of `destSize` bytes
  // (at most 513 characters, always terminated). Returns 1.
  int RequestByTriple(int a, int b, int c, char* dest, int destSize);
  // Triple as 2274, parameter the low 16 bits of the link window. Returns 1.
  int SendTriple(int a, int b, int c, bool flag);
  // Triple as 2276 when b != 0, else `a` as a number in 2275. Returns 0.
  int SendTripleOrNumber(int a, int b, int c, bool flag);
  // The caller's text as 2165 with parameter a (bit 15 when flag). Returns
  // the reply value.
  int SendTextMessage(int a, bool flag, const char* text);

  HWND GetLinkWindow() const { return linkWindow_; }
  // The link window's wrapped messages: its replies and the texts it is
  // unwrapping.
  const ccopydataendpoint& Endpoint() const { return endpoint_; }
  HWND GetCsiWindow() const { return csiWindow_; }
  HWND GetLastAnswer() const { return lastAnswer_; }
  int GetWorkstation() const { return workstation_; }
  bool IsRegistered() const { return registered_; }
  ccallback* GetOwner() const { return owner_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The low 16 bits of the link window: the parameter of the status,
  // announce and triple messages.
  int LinkWindowLowWord() const;
  int32_t RaiseEvent(int32_t instanceId, int32_t code, int32_t first, int32_t second,
                     int32_t third, void* data);
  // Sends a built command text wrapped in text form to the CSI window.
  int32_t SendCommandText(int message, int param, const char* text);
  // A command text as 2124, the device number (bit 15 when flag) as parameter.
  int32_t SendCommand(int device, bool flag, const char* text);
  // "<verb> device first second workstation" sent by SendCommand; returns 0.
  int SendNumberCommand(const char* verb, int device, int first, int second, bool flag);
  // A revertive text as 2187 (2188 when secondMessage), parameter `param`
  // with bit 15 when last; returns 1.
  int SendRevertive(const char* text, int param, bool secondMessage, bool last);
  int32_t SendTripleBuffer(int message, int param, int a, int b, int c, char* dest,
                           int destSize);

  HWND csiWindow_;
  HWND lastAnswer_;
  int workstation_;
  HWND linkWindow_;
  // The wrapping state of the link window.
  ccopydataendpoint endpoint_;
  ccopydata* messenger_;
  ccallback* owner_;
  bool registered_;
  int device_;  // the number RegisterDevice was given

  ccsilink(const ccsilink&) = delete;
  ccsilink& operator=(const ccsilink&) = delete;
};

// Parses a command text of the BNCS vocabulary. Returns the family code
// (CSI_FAMILY_...) of its first character, or 0 for a null or empty text
// (nothing else is done then). Each destination may be null. number1 and
// number2 are tokens 1 and 2; the text is token 4 without its enclosing
// quotes (spaces inside the quotes kept), copied into `text` of `textSize`
// bytes, always terminated; number3 is the decimal value of that text for
// the "I" family and token 3 otherwise. Texts longer than 640 characters are
// taken up to 640.
int ParseCommand(const char* command, int* number1, int* number2, int* number3, char* text,
                 int textSize);
