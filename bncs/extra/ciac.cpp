#include "bncs/extra/ciac.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bncs/cconfig.h"
#include "bncs/extra/csufu.h"
#include "platform/winsock.h"
#include "storage/cdatabase.h"
#include "support/cdebug.h"
#include "support/ctokenizer.h"
#include "support/textutil.h"
#include "support/trace.h"

namespace {

const int kDefaultLocalPort = 40100;
const int kDefaultGlobalPort = 40200;
const char kBlankSubstitute = static_cast<char>(0xAC);
// Room for a formatted message before its length is checked.
const size_t kFormatSize = 2048;

void RestoreBlanks(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == kBlankSubstitute) *p = ' ';
}

// The fields of one message, as OnReceive and ParseMessage read them.
struct Fields {
  int f[5];
  char text[CIAC_TEXT_SIZE];
  char name[CIAC_TEXT_SIZE];
  char tag[CIAC_TEXT_SIZE];
  int f9;
  int f10;
};

void SplitMessage(const char* message, int length, Fields* out) {
  char buffer[CIAC_MAX_DATAGRAM + 1];
  size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  if (n > CIAC_MAX_DATAGRAM) n = CIAC_MAX_DATAGRAM;
  if (message) memcpy(buffer, message, n);
  buffer[n] = '\0';

  std::unique_ptr<ctokenizer> tok(new ctokenizer());
  tok->Reset();
  tok->SetQuote('\'', kBlankSubstitute);
  tok->Split(buffer, ' ');
  out->f[0] = tok->GetToken(0);
  out->f[1] = tok->GetToken(1);
  // The three values are sent with "%u": one above INT_MAX reaches the owner
  // as the same 32 bits, not held at INT_MAX.
  for (int i = 2; i < 5; ++i) out->f[i] = static_cast<int>(tok->GetTokenUnsigned(i));
  tok->GetToken(5, out->text, sizeof out->text);
  RestoreBlanks(out->text);
  StripQuotes(out->text, '\'');
  tok->GetToken(6, out->name, sizeof out->name);
  StripQuotes(out->name, '\'');
  tok->GetToken(7, out->tag, sizeof out->tag);
  StripQuotes(out->tag, '\'');
  out->f9 = tok->GetToken(8);
  out->f10 = tok->GetToken(9);
}

}  // namespace

ciac::ciac()
    : running_(false),
      socket_(INVALID_SOCKET),
      debug_(nullptr),
      owner_(nullptr),
      workstation_(0),
      channel_(0),
      mode_(1),
      localPort_(kDefaultLocalPort),
      globalPort_(kDefaultGlobalPort),
      senderWorkstation_(0),
      senderMode_(0),
#ifdef _WIN32
      readEvent_(WSA_INVALID_EVENT),
      wakeEvent_(WSA_INVALID_EVENT),
#else
      wakeFd_(-1),
#endif
      winsockStarted_(false),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  message_[0] = '\0';
  CopyText(name_, sizeof name_, "- -");
  CopyText(senderName_, sizeof senderName_, "- -");
  CopyText(tag_, sizeof tag_, "- -");
  memset(&sendAddr_, 0, sizeof sendAddr_);
  memset(&recvAddr_, 0, sizeof recvAddr_);

  debug_ = new cdebug(nullptr, "CIAC", cdebug::OUTPUT_DEBUGGER);

  cconfig* config = new cconfig();
  char folder[512];
  config->GetDatabasesFolder(folder, sizeof folder);
  char path[600];

  cdatabase* local = new cdatabase();
  snprintf(path, sizeof path, "%slocal.sql", folder);
  local->OpenDatabase(this, DB_KIND_SQLITE, path);
  char text[ZV_DB_TEXT_SIZE];
  int value = 0;
  if (local->GetParam("LOC", "Workstation", "Id", text, &value)) workstation_ = value;

  cdatabase* global = new cdatabase();
  snprintf(path, sizeof path, "%sglobal.sql", folder);
  global->OpenDatabase(this, DB_KIND_SQLITE, path);
  char table[32];
  snprintf(table, sizeof table, "WSD_%03d", workstation_);
  if (global->GetParam(table, "Network", "Channel", text, &value)) channel_ = value;
  if (global->GetParam("SYS", "IAC", "LocalPort", text, &value)) {
    localPort_ = value;
  } else {
    localPort_ = kDefaultLocalPort;
    global->SetParamInt("SYS", "IAC", "LocalPort", kDefaultLocalPort);
  }
  if (global->GetParam("SYS", "IAC", "GlobalPort", text, &value)) {
    globalPort_ = value;
  } else {
    globalPort_ = kDefaultGlobalPort;
    global->SetParamInt("SYS", "IAC", "GlobalPort", kDefaultGlobalPort);
  }
  delete local;
  delete global;
  delete config;
}

ciac::~ciac() {
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    // Deleted from its own callback: the thread cannot wait for itself. It
    // learns through the shared flag that the object is gone and ends
    // without touching it again.
    *alive_ = false;
    thread_.detach();
  }
  Close();
  delete debug_;
}

int32_t ciac::OnCallback(int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }

sockaddr_in ciac::AddressForMode(int mode) const {
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  int port = (mode == 1 ? localPort_ : globalPort_) + channel_;
  addr.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  addr.sin_addr.s_addr = mode == 1 ? inet_addr("127.255.255.255") : htonl(INADDR_BROADCAST);
  return addr;
}

int ciac::Open(ccallback* owner, int mode, const char* name) {
  if (thread_.joinable()) Close();  // meant to be opened once; never leak a thread
  mode_ = mode;
  {
    std::lock_guard<std::mutex> lock(textLock_);
    CopyText(name_, sizeof name_, name);
  }
  owner_ = owner;

  WSADATA data;
  int rc = WSAStartup(MAKEWORD(2, 2), &data);
  if (rc != 0) {
    debug_->Print("Unable to initialise WINSOCK.DLL");
    return rc;
  }
  winsockStarted_ = true;
  debug_->Print("Hooking into WINSOCK.DLL Version %d.%02d", data.wVersion & 0xFF,
                (data.wVersion >> 8) & 0xFF);
  debug_->Print("Mode %d, Workstation %d, Channel %d, Local Port %d, Global Port %d", mode_,
                workstation_, channel_, localPort_, globalPort_);

  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ == INVALID_SOCKET) {
    debug_->Print("Could not create socket - Error %d", WSAGetLastError());
    return 0;
  }
  sendAddr_ = AddressForMode(mode_);
  memset(&recvAddr_, 0, sizeof recvAddr_);
  recvAddr_.sin_family = AF_INET;
  recvAddr_.sin_port = sendAddr_.sin_port;
  recvAddr_.sin_addr.s_addr = htonl(INADDR_ANY);

  int on = 1;
  // WinSock takes the option as a char pointer, BSD sockets as a void one.
  const char* onOption = reinterpret_cast<const char*>(&on);
  if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, onOption, sizeof on) != 0)
    debug_->Print("Could not set sock opt SO_BROADCAST\n");
  if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, onOption, sizeof on) != 0)
    debug_->Print("Could not set sock opt SO_REUSEADDR\n");

  if (bind(socket_, reinterpret_cast<sockaddr*>(&recvAddr_), sizeof recvAddr_) != 0) {
    TraceMessage("RX address not bound! - Error %d", WSAGetLastError());
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    return 0;
  }

  // The receive thread waits on the socket and on a wake-up that Close
  // signals, so it never sleeps through a Close.
  if (!PrepareWaiting()) {
    debug_->Print("%s", message_);
    ReleaseWaiting();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    return 0;
  }

  running_ = true;
  thread_ = std::thread(&ciac::ReceiveLoop, this);
  return 1;
}

int ciac::Close() {
  running_ = false;
  if (thread_.joinable()) {
    WakeReceiver();
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Closed from the owner's callback on the receive thread itself: the
      // loop ends as soon as the callback returns; the socket stays until a
      // Close from another thread (or the destructor) has waited for it.
      return 1;
    }
    thread_.join();
  }
  if (socket_ != INVALID_SOCKET) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  ReleaseWaiting();
  if (winsockStarted_) {
    WSACleanup();
    winsockStarted_ = false;
  }
  return 1;
}

void ciac::OnReceive(const char* data, int length) {
  Fields fields;
  SplitMessage(data, length, &fields);
  {
    std::lock_guard<std::mutex> lock(textLock_);
    CopyText(senderName_, sizeof senderName_, fields.name);
    CopyText(tag_, sizeof tag_, fields.tag);
  }
  senderWorkstation_ = fields.f9;
  senderMode_ = fields.f10;
  if (owner_)
    owner_->OnCallback(fields.f[0], fields.f[1], fields.f[2], fields.f[3], fields.f[4],
                       fields.text);
}

void ciac::ParseMessage(const char* message, int length, int* f1, int* f2, int* f3, int* f4,
                        int* f5, char* text, char* name, char* tag, int* f9, int* f10) {
  Fields fields;
  SplitMessage(message, length, &fields);
  int* ints[] = {f1, f2, f3, f4, f5};
  for (int i = 0; i < 5; ++i)
    if (ints[i]) *ints[i] = fields.f[i];
  CopyText(text, CIAC_TEXT_SIZE, fields.text);
  CopyText(name, CIAC_TEXT_SIZE, fields.name);
  CopyText(tag, CIAC_TEXT_SIZE, fields.tag);
  if (f9) *f9 = fields.f9;
  if (f10) *f10 = fields.f10;
}

int ciac::SendBytes(const char* data, size_t length) {
  if (length > CIAC_MAX_DATAGRAM) {
    // Peers drop anything longer; the caller learns it here instead.
    debug_->Print("Tx() message of %lu bytes too long (at most %d)",
                  static_cast<unsigned long>(length), CIAC_MAX_DATAGRAM);
    return -1;
  }
  ssize_t sent = -1;
  if (socket_ != INVALID_SOCKET)
    sent = sendto(socket_, data, length, 0, reinterpret_cast<const sockaddr*>(&sendAddr_),
                  sizeof sendAddr_);
  if (sent < 0) {
    debug_->Print("Tx() Send failed - Error %d",
                  socket_ == INVALID_SOCKET ? WSAENOTSOCK : WSAGetLastError());
    return -1;
  }
  return static_cast<int>(sent);
}

int ciac::SendFields(int field1, int eventCode, uint32_t first, uint32_t second, uint32_t third,
                     const char* text) {
  char body[kFormatSize];
  CopyText(body, sizeof body, text);
  for (char* p = body; *p; ++p)
    if (*p == ' ') *p = kBlankSubstitute;
  char message[kFormatSize];
  int n;
  {
    std::lock_guard<std::mutex> lock(textLock_);
    n = snprintf(message, sizeof message, "%d %d %u %u %u '%s' '%s' '%s' %d %d", field1, eventCode,
                 first, second, third, body, name_, tag_, workstation_, mode_);
  }
  if (n < 0) return -1;
  return SendBytes(message, static_cast<size_t>(n));
}

int ciac::Tx(int eventCode, uint32_t first, uint32_t second, uint32_t third, const char* text) {
  int rc = SendFields(workstation_, eventCode, first, second, third, text);
  if (rc < 0) debug_->Print("Tx() Send failed - Error %d", WSAGetLastError());
  return rc;
}

int ciac::TxList(int eventCode, const char* t1, const char* t2, const char* t3, const char* t4,
                 const char* t5, const char* t6) {
  if (!t1 || !t2) return -1;
  char text[kFormatSize];
  int n = snprintf(text, sizeof text, "%s,%s,%s,%s,%s,%s", t1, t2, t3 ? t3 : "0", t4 ? t4 : "0",
                   t5 ? t5 : "0", t6 ? t6 : "0");
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return -1;
  return Tx(eventCode, 0, 0, 0, text);
}

int ciac::SendRawText(const char* text) {
  const char* t = text ? text : "";
  return SendBytes(t, strlen(t) + 1);
}

const char* ciac::FormatFields(int field1, int eventCode, uint32_t first, uint32_t second,
                               uint32_t third, const char* text) {
  static thread_local char s_message[kFormatSize];
  std::lock_guard<std::mutex> lock(textLock_);
  snprintf(s_message, sizeof s_message, "%d %d %u %u %u '%s' '%s' '%s' %d %d", field1, eventCode,
           first, second, third, text ? text : "", name_, tag_, workstation_, mode_);
  return s_message;
}

void ciac::SetTag(const char* text) {
  std::lock_guard<std::mutex> lock(textLock_);
  CopyText(tag_, sizeof tag_, text);
}

const char* ciac::GetTag() const {
  static thread_local char s_tag[CIAC_TEXT_SIZE];
  std::lock_guard<std::mutex> lock(textLock_);
  CopyText(s_tag, sizeof s_tag, tag_);
  return s_tag;
}

const char* ciac::GetSenderName() const {
  static thread_local char s_name[CIAC_TEXT_SIZE];
  std::lock_guard<std::mutex> lock(textLock_);
  CopyText(s_name, sizeof s_name, senderName_);
  return s_name;
}

int ciac::TakeSenderMode() { return senderMode_.exchange(0); }

int ciac::ParseList(const char* text, ciaclist* record) {
  if (!text || !record) return 0;
  memset(record, 0, sizeof *record);
  std::unique_ptr<ctokenizer> tok(new ctokenizer());
  tok->Reset();
  tok->Split(text, ',');
  tok->GetToken(0, record->first, sizeof record->first);
  tok->GetToken(1, record->second, sizeof record->second);
  for (int i = 0; i < 4; ++i) {
    char field[ctokenizer::TOKEN_SIZE];
    tok->GetToken(i + 2, field, sizeof field);
    char* eq = strchr(field, '=');
    if (eq) {
      *eq = '\0';
      CopyText(record->key[i], sizeof record->key[i], field);
      CopyText(record->text[i], sizeof record->text[i], eq + 1);
    } else {
      record->key[i][0] = '\0';
      CopyText(record->text[i], sizeof record->text[i], field);
    }
    record->value[i] = ctokenizer::ReadNumber(record->text[i]);
    record->real[i] = record->text[i][0] ? static_cast<float>(atof(record->text[i])) : 0.0f;
  }
  return 1;
}

void ciac::QuoteSpaces(char* text) {
  if (!text) return;
  bool inside = false;
  for (char* p = text; *p; ++p) {
    if (*p == '\'')
      inside = !inside;
    else if (*p == ' ' && !inside)
      *p = kBlankSubstitute;
  }
}

// ---------------------------------------------------------------------------
// Change broadcasting of the settings database

namespace {

// A link of the database's own, opened in global mode as "cdatabase". What
// peers send is of no interest there, and it must never reach the database's
// own OnCallback: a datagram naming EV_SQL_ROW would otherwise plant a value
// into the result text of a read in progress, from the link's thread. The
// link's events go to a stand-by owner instead.
struct DatabaseLink {
  csufu owner;
  ciac link;  // closed and gone before its owner
  DatabaseLink() { link.Open(&owner, 2, "cdatabase"); }
};

cdatabase::ChangeHook MakeDatabaseLink() {
  std::shared_ptr<DatabaseLink> shared = std::make_shared<DatabaseLink>();
  return [shared](uint32_t first, uint32_t second, uint32_t third, const char* sql) {
    shared->link.Tx(EV_DB_CHANGE, first, second, third, sql);
  };
}

}  // namespace

// A member of the settings database defined here, beside the link it opens:
// the call that switches broadcasting on is what makes the linker take this
// file, so the link is in every program that can ask for it. (Installed from
// a static initializer instead, it was left out of programs that called
// nothing else of this file, and broadcasting silently sent nothing.)
int cdatabase::SetBroadcast(int flag) {
  broadcast_ = flag;
  if (flag && !changeHook_) changeHook_ = MakeDatabaseLink();
  return flag;
}
