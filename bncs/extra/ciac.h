// UDP broadcast link between the programs of one installation. Every message
// is one line of ten blank-separated fields
//   "%d %d %u %u %u '%s' '%s' '%s' %d %d"
// (workstation, event code, three values, text with blanks as 0xAC, name,
// tag, workstation, mode). A receive thread turns each datagram into an
// OnCallback of the owner, raised on that thread.
//
// Mode 1 (local) sends to 127.255.255.255, any other mode (global) to
// 255.255.255.255; both on the configured port plus the channel.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/winsock.h"
#include "support/ccallback.h"

class cdebug;

#define CIAC_MAX_DATAGRAM 512
#define CIAC_TEXT_SIZE 256

// Record filled by ParseList.
struct ciaclist {
  char first[128];
  char second[128];
  char key[4][128];
  char text[4][128];
  int32_t value[4];
  float real[4];
};

class ciac : public ccallback {
 public:
  // Sets the defaults and reads workstation, channel and ports from the
  // installation's settings databases.
  ciac();
  // Stops the receive thread, waits for it to end and releases the socket.
  virtual ~ciac();

  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;
  // Called on the receive thread for every datagram (data NUL-terminated).
  virtual void OnReceive(const char* data, int length);

  // 1 on success, 0 when the socket cannot be set up, bound or watched, or
  // the start-up error code.
  int Open(ccallback* owner, int mode, const char* name);
  // Wakes the receive thread, waits for it to end and closes the socket; 1.
  int Close();

  int Tx(int eventCode, uint32_t first, uint32_t second, uint32_t third, const char* text);
  int SendFields(int field1, int eventCode, uint32_t first, uint32_t second, uint32_t third,
                 const char* text);
  int TxList(int eventCode, const char* t1, const char* t2, const char* t3 = nullptr,
             const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr);
  int SendRawText(const char* text);
  // Formats a message (text taken unchanged) into a buffer shared by all
  // objects and returns it; nothing is sent.
  const char* FormatFields(int field1, int eventCode, uint32_t first, uint32_t second,
                           uint32_t third, const char* text);

  void SetTag(const char* text);
  // Copies taken under the lock (the receive thread replaces both).
  const char* GetTag() const;
  const char* GetSenderName() const;
  int GetSenderWorkstation() const { return senderWorkstation_; }
  int TakeSenderMode();

  // Splits a message as OnReceive does, raising nothing. Text, name and tag
  // outputs hold at least CIAC_TEXT_SIZE bytes; any output may be null.
  static void ParseMessage(const char* message, int length, int* f1, int* f2, int* f3, int* f4,
                           int* f5, char* text, char* name, char* tag, int* f9, int* f10);
  static int ParseList(const char* text, ciaclist* record);
  static void QuoteSpaces(char* text);

  int GetWorkstation() const { return workstation_; }
  int GetChannel() const { return channel_; }
  int GetMode() const { return mode_; }
  int GetLocalPort() const { return localPort_; }
  int GetGlobalPort() const { return globalPort_; }
  // Where messages go once open (the address for the mode, port + channel).
  const sockaddr_in& GetSendAddress() const { return sendAddr_; }
  bool IsReceiving() const { return running_.load(); }
  // The send address a given mode uses, without opening anything.
  sockaddr_in AddressForMode(int mode) const;

 private:
  // The system side of the receive thread (ciac_posix.cpp, ciac_win.cpp).
  // Sets up what the thread waits on besides the socket, so that Close can
  // wake it; false (the message buffer says why) when that fails.
  bool PrepareWaiting();
  void ReceiveLoop();
  // Wakes the receive thread out of its wait.
  void WakeReceiver();
  void ReleaseWaiting();

  int SendBytes(const char* data, size_t length);

  std::atomic<bool> running_;
  SOCKET socket_;
  char message_[256];
  cdebug* debug_;
  ccallback* owner_;
  char name_[CIAC_TEXT_SIZE];
  char senderName_[CIAC_TEXT_SIZE];
  char tag_[CIAC_TEXT_SIZE];
  int32_t workstation_;
  int32_t channel_;
  int32_t mode_;
  int32_t localPort_;
  int32_t globalPort_;
  int32_t senderWorkstation_;
  std::atomic<int32_t> senderMode_;
  sockaddr_in sendAddr_;
  sockaddr_in recvAddr_;
#ifdef _WIN32
  WSAEVENT readEvent_;  // signalled by WinSock while a datagram waits
  WSAEVENT wakeEvent_;  // signalled by Close to wake the receive thread
#else
  int wakeFd_;  // eventfd that Close signals to wake the receive thread
#endif
  std::thread thread_;
  bool winsockStarted_;
  // Guards the texts that the receive thread changes (tag, sender name).
  mutable std::mutex textLock_;
  // Shared with the receive thread: cleared when the object is deleted from
  // its own callback, so the thread never touches it afterwards.
  std::shared_ptr<std::atomic<bool>> alive_;
};
