// UDP broadcast link. Every datagram of these tests goes to the loopback
// broadcast address 127.255.255.255 (local mode) on ports chosen free for the
// test; global mode is checked only by the address it would use. The
// installation (install database, local.sql, global.sql) is made in the
// test's own temporary prefix.
#include "bncs/extra/ciac.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/winsock.h"
#include "storage/cdatabase.h"
#include "tests/storage/storage_env.h"
#ifndef _WIN32
#include "tests/ciac/isolatednetns.h"
#endif

namespace {

const char* kParams = "(idx integer, tad integer, sec text, prm text, val text)";

std::string Databases() { return DriveC("tav/system/site/databases/"); }

// A UDP port that nothing on this machine uses right now.
int FreePort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// Install database, workstation 3 on channel 2, the given local port.
void MakeInstallation(int localPort, bool withPorts = true) {
  RunSql(DriveC("Program Files/tavrine/install.sql"),
         std::string("drop table if exists CVM; create table CVM") + kParams +
             "; insert into CVM(idx,sec,prm,val) values(1,'System','BasePath','c:/tav');"
             "insert into CVM(idx,sec,prm,val) values(2,'System','CurrentSystem','site');");
  RunSql(Databases() + "local.sql",
         std::string("drop table if exists LOC; create table LOC") + kParams +
             "; insert into LOC(idx,sec,prm,val) values(1,'Workstation','Id','3');");
  std::string global = std::string("drop table if exists WSD_003; drop table if exists SYS;") +
                       "create table WSD_003" + kParams + "; create table SYS" + kParams +
                       "; insert into WSD_003(idx,sec,prm,val) values(1,'Network','Channel','2');";
  if (withPorts)
    global += "insert into SYS(idx,sec,prm,val) values(1,'IAC','LocalPort','" +
              std::to_string(localPort - 2) +
              "'); insert into SYS(idx,sec,prm,val) values(2,'IAC','GlobalPort','50000');";
  RunSql(Databases() + "global.sql", global);
}

struct Received {
  int id, code;
  uint32_t a, b, c;
  std::string text;
};

// Owner that records every message; tests wait for a count with a limit.
class Owner : public ccallback {
 public:
  int32_t OnCallback(int32_t id, int32_t code, int32_t a, int32_t b, int32_t c,
                     void* data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    got_.push_back({id, code, static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                    static_cast<uint32_t>(c), data ? static_cast<char*>(data) : ""});
    cv_.notify_all();
    return 0;
  }
  // Waits until a message with this code arrived; false after the limit.
  bool WaitFor(int code, Received* out, int seconds = 10) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const Received& r : got_)
        if (r.code == code) {
          if (out) *out = r;
          return true;
        }
      return false;
    });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Received> got_;
};

// A plain socket on the link's port, for sending any bytes and seeing the
// exact bytes the link sends.
class Peer {
 public:
  explicit Peer(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    SetOption(SO_REUSEADDR, &on, sizeof on);
    SetOption(SO_BROADCAST, &on, sizeof on);
    int size = 1 << 20;
    SetOption(SO_SNDBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a));
#ifdef _WIN32
    DWORD limitMs = 10000;
    SetOption(SO_RCVTIMEO, &limitMs, sizeof limitMs);
#else
    timeval tv{10, 0};
    SetOption(SO_RCVTIMEO, &tv, sizeof tv);
#endif
  }
  ~Peer() { closesocket(fd_); }
  void Send(const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = inet_addr("127.255.255.255");
    ASSERT_EQ(static_cast<long long>(bytes.size()),
              static_cast<long long>(sendto(fd_, bytes.data(), static_cast<int>(bytes.size()), 0,
                                            reinterpret_cast<sockaddr*>(&to), sizeof to)))
        << bytes.size();
  }
  // The next datagram (waits at most 10 s; empty on timeout).
  std::string Receive() {
    std::vector<char> buf(70000);
    int n = static_cast<int>(recv(fd_, buf.data(), static_cast<int>(buf.size()), 0));
    return n < 0 ? std::string() : std::string(buf.data(), n);
  }

 private:
  // WinSock takes the option as a char pointer, BSD sockets as a void one.
  void SetOption(int option, const void* value, int size) {
    setsockopt(fd_, SOL_SOCKET, option, static_cast<const char*>(value), size);
  }

  SOCKET fd_;
  int port_;
};

std::string Addr(const sockaddr_in& a) {
  char text[32];
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

TEST(Ciac, SettingsAndAddresses) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  ciac link;
  EXPECT_EQ(3, link.GetWorkstation());
  EXPECT_EQ(2, link.GetChannel());
  EXPECT_EQ(port - 2, link.GetLocalPort());
  EXPECT_EQ(50000, link.GetGlobalPort());
  EXPECT_EQ("127.255.255.255:" + std::to_string(port), Addr(link.AddressForMode(1)));
  // Global mode: checked only, never used to send from a test.
  EXPECT_EQ("255.255.255.255:50002", Addr(link.AddressForMode(2)));
  EXPECT_EQ("255.255.255.255:50002", Addr(link.AddressForMode(0)));
}

TEST(Ciac, MissingPortsAreWrittenBack) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  MakeInstallation(0, false);
  ciac link;
  EXPECT_EQ(40100, link.GetLocalPort());
  EXPECT_EQ(40200, link.GetGlobalPort());
  EXPECT_EQ("40100",
            QueryOne(Databases() + "global.sql", "select val from SYS where prm='LocalPort';"));
  EXPECT_EQ("40200",
            QueryOne(Databases() + "global.sql", "select val from SYS where prm='GlobalPort';"));
  EXPECT_EQ(QueryOne(Databases() + "global.sql", "select rowid from SYS where prm='LocalPort';"),
            QueryOne(Databases() + "global.sql", "select idx from SYS where prm='LocalPort';"));
}

TEST(Ciac, NoInstallationGivesDefaults) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  // No install database at all: nothing can be read, the defaults stand.
  unlink(DriveC("Program Files/tavrine/install.sql").c_str());
  ciac link;
  EXPECT_EQ(0, link.GetWorkstation());
  EXPECT_EQ(0, link.GetChannel());
  EXPECT_EQ(40100, link.GetLocalPort());
  EXPECT_EQ(40200, link.GetGlobalPort());
  EXPECT_STREQ("- -", link.GetTag());
  EXPECT_STREQ("- -", link.GetSenderName());
  // Sending before Open fails cleanly.
  EXPECT_EQ(-1, link.Tx(1, 0, 0, 0, "x"));
  EXPECT_EQ(1, link.Close());
}

TEST(Ciac, MessagesBetweenTwoLinks) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  Peer peer(port);
  Owner ownerA, ownerB;
  ciac a, b;
  ASSERT_EQ(1, a.Open(&ownerA, 1, "cdatabase"));
  ASSERT_EQ(1, b.Open(&ownerB, 1, "other"));
  EXPECT_EQ("127.255.255.255:" + std::to_string(port), Addr(a.GetSendAddress()));

  int sent = a.Tx(4740, 0, 0, 0, "two words");
  std::string expected = "3 4740 0 0 0 'two\xACwords' 'cdatabase' '- -' 3 1";
  EXPECT_EQ(static_cast<int>(expected.size()), sent);
  EXPECT_EQ(expected, peer.Receive());

  Received r;
  ASSERT_TRUE(ownerB.WaitFor(4740, &r));
  EXPECT_EQ(3, r.id);
  EXPECT_EQ(0u, r.a + r.b + r.c);
  EXPECT_EQ("two words", r.text);
  EXPECT_STREQ("cdatabase", b.GetSenderName());
  EXPECT_EQ(3, b.GetSenderWorkstation());
  EXPECT_EQ(1, b.TakeSenderMode());
  EXPECT_EQ(0, b.TakeSenderMode());

  // A received tag replaces ours and travels with the next message.
  peer.Send("9 77 1 2 3 'hello' 'someone' 'newtag' 9 2");
  ASSERT_TRUE(ownerB.WaitFor(77, &r));
  EXPECT_EQ(9, r.id);
  EXPECT_EQ(1u, r.a);
  EXPECT_EQ(3u, r.c);
  EXPECT_STREQ("newtag", b.GetTag());
  peer.Receive();  // our own datagram
  EXPECT_GT(b.SendFields(11, 78, 4000000000u, 5, 6, nullptr), 0);
  EXPECT_EQ("11 78 4000000000 5 6 '' 'other' 'newtag' 3 1", peer.Receive());

  // A list of six texts, two of them absent.
  EXPECT_GT(a.TxList(79, "a", "b", "c", nullptr, nullptr, "f"), 0);
  ASSERT_TRUE(ownerB.WaitFor(79, &r));
  EXPECT_EQ("a,b,c,0,0,f", r.text);
  EXPECT_EQ(-1, a.TxList(79, nullptr, "b"));

  // Raw text goes out unchanged with its terminator.
  EXPECT_EQ(6, a.SendRawText("raw 1"));
  peer.Receive();
  EXPECT_EQ(std::string("raw 1\0", 6), peer.Receive());

  EXPECT_EQ(1, a.Close());
  EXPECT_EQ(1, b.Close());
  EXPECT_FALSE(b.IsReceiving());
  EXPECT_EQ(1, b.Close());  // twice is harmless
}

// No datagram, whatever its size or content, ends the receiving.
TEST(Ciac, AnyDatagramKeepsReceptionGoing) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  Owner owner;
  ciac link;
  ASSERT_EQ(1, link.Open(&owner, 1, "rx"));
  Peer peer(port);

  std::string binary;
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  std::string fields;
  for (int i = 0; i < 400; ++i) fields += "1 ";
  std::vector<std::string> hostile = {
      std::string(513, 'x'),
      "1 2 3 4 5 '" + std::string(1000, 'y') + "' 'n' 't' 1 1",
      std::string(65507, 'z'),
      binary,
      binary.substr(0, 100),
      std::string(1, '\0'),
      "x",
      "'''''''",
      "1 2 3 4 5 'unterminated",
      fields,
      std::string("1 6001 \0 4 5", 12),
      "-2147483648 99999999999999 -1 -1 -1 '\xAC\xAC' '' '' x y",
  };
  for (size_t i = 0; i < hostile.size(); ++i) {
    peer.Send(hostile[i]);
    std::string probe = "1 " + std::to_string(5000 + i) + " 0 0 0 'still here' 'p' 't' 1 1";
    peer.Send(probe);
    ASSERT_TRUE(owner.WaitFor(5000 + static_cast<int>(i), nullptr)) << "after datagram " << i;
  }
  EXPECT_TRUE(link.IsReceiving());

  // A message with a NUL byte is read up to that byte ("1 6001 "), no further.
  Received r;
  ASSERT_TRUE(owner.WaitFor(6001, &r));
  EXPECT_EQ(1, r.id);
  EXPECT_EQ(0u, r.a);
  EXPECT_EQ(1, link.Close());
}

TEST(Ciac, CloseWakesAWaitingThreadPromptly) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  Owner owner;
  ciac link;
  ASSERT_EQ(1, link.Open(&owner, 1, "idle"));
  EXPECT_TRUE(link.IsReceiving());
  auto closing = std::async(std::launch::async, [&] { return link.Close(); });
  ASSERT_EQ(std::future_status::ready, closing.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(1, closing.get());
  EXPECT_FALSE(link.IsReceiving());
  // Sending after Close fails cleanly.
  EXPECT_EQ(-1, link.Tx(1, 0, 0, 0, "late"));
}

// Closing from inside the owner's callback (on the receive thread) and
// destroying an open link both end cleanly.
TEST(Ciac, CloseFromTheCallbackAndDestroyWhileOpen) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  struct Closer : public ccallback {
    ciac* link = nullptr;
    std::promise<void> done;
    int32_t OnCallback(int32_t, int32_t code, int32_t, int32_t, int32_t, void*) override {
      if (code == 42 && link) {
        link->Close();
        link = nullptr;
        done.set_value();
      }
      return 0;
    }
  } closer;
  {
    ciac link;
    closer.link = &link;
    ASSERT_EQ(1, link.Open(&closer, 1, "self"));
    Peer peer(port);
    peer.Send("1 42 0 0 0 '' '' '' 1 1");
    ASSERT_EQ(std::future_status::ready,
              closer.done.get_future().wait_for(std::chrono::seconds(10)));
  }
  {
    Owner owner;
    ciac link;
    ASSERT_EQ(1, link.Open(&owner, 1, "dropped"));
  }  // destructor stops and joins the thread
  // An owner that deletes the link from inside its callback.
  struct Deleter : public ccallback {
    ciac* link = nullptr;
    std::promise<void> done;
    int32_t OnCallback(int32_t, int32_t code, int32_t, int32_t, int32_t, void*) override {
      if (code == 43 && link) {
        delete link;
        link = nullptr;
        done.set_value();
      }
      return 0;
    }
  } deleter;
  deleter.link = new ciac();
  ASSERT_EQ(1, deleter.link->Open(&deleter, 1, "gone"));
  Peer peer(port);
  peer.Send("1 43 0 0 0 '' '' '' 1 1");
  ASSERT_EQ(std::future_status::ready,
            deleter.done.get_future().wait_for(std::chrono::seconds(10)));
}

TEST(Ciac, TooLongMessagesAreRefusedBySender) {
  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  int port = FreePort();
  MakeInstallation(port);
  Owner owner;
  ciac link;
  ASSERT_EQ(1, link.Open(&owner, 1, "tx"));
  EXPECT_EQ(-1, link.Tx(1, 0, 0, 0, std::string(600, 'q').c_str()));
  EXPECT_EQ(-1, link.SendRawText(std::string(512, 'r').c_str()));
  EXPECT_EQ(512, link.SendRawText(std::string(511, 'r').c_str()));
  link.Close();
}

TEST(Ciac, ParseMessageAndFormatFields) {
  int f[5] = {0}, f9 = 0, f10 = 0;
  char text[CIAC_TEXT_SIZE], name[CIAC_TEXT_SIZE], tag[CIAC_TEXT_SIZE];
  const char* msg = "3 4740 1 2 3 'two\xACwords' 'cdatabase' '- -' 3 2";
  ciac::ParseMessage(msg, static_cast<int>(strlen(msg)), &f[0], &f[1], &f[2], &f[3], &f[4], text,
                     name, tag, &f9, &f10);
  EXPECT_EQ(3, f[0]);
  EXPECT_EQ(4740, f[1]);
  EXPECT_EQ(3, f[4]);
  EXPECT_STREQ("two words", text);
  EXPECT_STREQ("cdatabase", name);
  EXPECT_STREQ("- -", tag);
  EXPECT_EQ(3, f9);
  EXPECT_EQ(2, f10);
  // The three values are sent with "%u": each arrives as the same 32 bits,
  // one beyond them held at 4294967295; the "%d" fields are held within int.
  const char* wide = "4294967297 4740 4294967295 2147483648 99999999999 '' 'n' 't' -1 2";
  ciac::ParseMessage(wide, static_cast<int>(strlen(wide)), &f[0], &f[1], &f[2], &f[3], &f[4],
                     nullptr, nullptr, nullptr, &f9, nullptr);
  EXPECT_EQ(INT_MAX, f[0]);
  EXPECT_EQ(4294967295u, static_cast<uint32_t>(f[2]));
  EXPECT_EQ(2147483648u, static_cast<uint32_t>(f[3]));
  EXPECT_EQ(4294967295u, static_cast<uint32_t>(f[4]));
  EXPECT_EQ(-1, f9);
  // Any output may be absent; a short or empty message yields zeros.
  ciac::ParseMessage("x", 1, nullptr, &f[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &f10);
  EXPECT_EQ(0, f[1]);
  ciac::ParseMessage(nullptr, 0, &f[0], nullptr, nullptr, nullptr, nullptr, text, nullptr, nullptr,
                     nullptr, nullptr);
  EXPECT_EQ(0, f[0]);
  EXPECT_STREQ("", text);

  ZV_SKIP_WITHOUT_FIXED_DRIVE_C();
  MakeInstallation(FreePort());
  ciac link;
  // The text is taken unchanged; workstation 3 and the default mode 1.
  EXPECT_STREQ("1 2 3 4 5 'a b' '- -' '- -' 3 1", link.FormatFields(1, 2, 3, 4, 5, "a b"));
}

TEST(Ciac, ParseListAndQuoteSpaces) {
  ciaclist rec;
  EXPECT_EQ(1, ciac::ParseList("first,second,speed=5,2.5,,k=", &rec));
  EXPECT_STREQ("first", rec.first);
  EXPECT_STREQ("second", rec.second);
  EXPECT_STREQ("speed", rec.key[0]);
  EXPECT_STREQ("5", rec.text[0]);
  EXPECT_EQ(5, rec.value[0]);
  EXPECT_FLOAT_EQ(5.0f, rec.real[0]);
  EXPECT_STREQ("", rec.key[1]);
  EXPECT_STREQ("2.5", rec.text[1]);
  EXPECT_EQ(2, rec.value[1]);
  EXPECT_FLOAT_EQ(2.5f, rec.real[1]);
  EXPECT_STREQ("", rec.text[2]);
  EXPECT_EQ(0, rec.value[2]);
  EXPECT_STREQ("k", rec.key[3]);
  EXPECT_STREQ("", rec.text[3]);
  // Integer values are held within int, never wrapped.
  ASSERT_EQ(1, ciac::ParseList("a,b,4294967297,-4294967295,2147483647,x=12abc", &rec));
  EXPECT_EQ(INT_MAX, rec.value[0]);
  EXPECT_EQ(INT_MIN, rec.value[1]);
  EXPECT_EQ(INT_MAX, rec.value[2]);
  EXPECT_EQ(12, rec.value[3]);
  EXPECT_EQ(0, ciac::ParseList(nullptr, &rec));
  EXPECT_EQ(0, ciac::ParseList("a", nullptr));

  char text[] = "a b 'c d' e";
  ciac::QuoteSpaces(text);
  EXPECT_STREQ(
      "a\xAC"
      "b\xAC'c d'\xAC"
      "e",
      text);
}

#ifndef _WIN32
// Global mode sends to 255.255.255.255, which a test may do only where
// nothing can leave this machine: inside a network namespace that has no
// interface but its own loopback (tests/ciac/in_netns.sh makes one).

// Change broadcasting of the settings database: every change statement goes
// out as event 4740 with the exact text that ran, quotes and all.
TEST(CiacNamespace, DatabaseChangesAreBroadcastAsTheyRan) {
  if (!InIsolatedNamespace()) GTEST_SKIP() << "runs only inside its own network namespace";
  int port = FreePort();
  MakeInstallation(0);
  RunSql(Databases() + "global.sql",
         "insert into SYS(idx,sec,prm,val) values(1,'IAC','LocalPort','40100');"
         "insert into SYS(idx,sec,prm,val) values(2,'IAC','GlobalPort','" +
             std::to_string(port - 2) + "');");
  RunSql(DriveC("db/bc.sql"),
         std::string("create table P") + kParams +
             "; create table DBX_007(idx integer, tad integer, db0 text, db1 text, db2 text,"
             " db3 text, db4 text, db5 text, db6 text, db7 text, db8 text, db9 text);");
  Peer peer(port);
  cdatabase db;
  ASSERT_EQ(1, db.OpenDatabase(nullptr, DB_KIND_SQLITE, "c:/db/bc.sql"));
  EXPECT_EQ(1, db.SetBroadcast(1));
  EXPECT_EQ(1, db.GetBroadcast());

  auto next = [&](int* f1, int* code, int* a, int* b, int* c, std::string* text) {
    std::string msg = peer.Receive();
    char t[CIAC_TEXT_SIZE] = "", name[CIAC_TEXT_SIZE] = "";
    int f10 = 0;
    ciac::ParseMessage(msg.data(), static_cast<int>(msg.size()), f1, code, a, b, c, t, name,
                       nullptr, nullptr, &f10);
    EXPECT_STREQ("cdatabase", name);
    EXPECT_EQ(2, f10);
    *text = t;
  };
  int f1, code, a, b, c;
  std::string text;
  EXPECT_EQ(SQLITE_OK, db.SetParam("P", "S", "it's", "x"));
  next(&f1, &code, &a, &b, &c, &text);
  EXPECT_EQ(3, f1);
  EXPECT_EQ(4740, code);
  EXPECT_EQ(0, a + b + c);
  EXPECT_EQ(0u, text.find("insert into P(tad,sec,prm,val) values("));
  EXPECT_NE(std::string::npos, text.find(",'S','it''s','x');")) << text;
  next(&f1, &code, &a, &b, &c, &text);
  EXPECT_EQ("select rowid from P where sec='S' AND prm='it''s';", text);
  next(&f1, &code, &a, &b, &c, &text);
  EXPECT_EQ("update P set idx=1 where rowid=1;", text);

  EXPECT_EQ(SQLITE_OK, db.WriteField(7, 3, 12, "O'Neil"));
  next(&f1, &code, &a, &b, &c, &text);
  EXPECT_EQ(7, a);
  EXPECT_EQ(3, b);
  EXPECT_EQ(12, c);
  EXPECT_NE(std::string::npos, text.find(",'O''Neil');")) << text;

  // Switched off: nothing more goes out, the link stays.
  EXPECT_EQ(0, db.SetBroadcast(0));
  EXPECT_EQ(SQLITE_OK, db.DeleteParamAt("P", 1));
  EXPECT_EQ(1, db.SetBroadcast(1));
  EXPECT_EQ(SQLITE_OK, db.DeleteParamAt("P", 2));
  next(&f1, &code, &a, &b, &c, &text);
  EXPECT_EQ("delete from P where idx=2;", text);
}
#endif  // !_WIN32

}  // namespace
