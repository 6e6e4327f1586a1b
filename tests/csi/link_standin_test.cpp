// The CSI link against the CSI client stand-in running as another process
// on this test's own bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bncs/ccopydata.h"
#include "bncs/ccsilink.h"
#include "driver/driverinfo.h"
#include "platform/mainloop.h"
#include "support/events.h"
#include "tests/common/eventrecorder.h"
#include "tests/common/testenv.h"
#include "tests/e2e/childprocess.h"

namespace {

// Milliseconds: the limit for Serve by default and for every WaitLine and WaitExit here.
const int kWait = 10000;

// The stand-in's way of showing a 16-bit parameter.
std::string ParamText(uint32_t p) {
  // Keeps the low 15 bits as a decimal and shows bit 15 as a flag, so 0x8003 gives "param=3
  // bit15".
  std::string s = "param=" + std::to_string(p & 0x7FFF);
  if (p & 0x8000) s += " bit15";
  return s;
}

class LinkWithStandin : public ::testing::Test {
 protected:
  LinkWithStandin() { owner_.result = 1; }  // every event answered with 1

  void StartStandin(const std::vector<std::string>& extra = {}) {
    // The -w 42 workstation number is the one the link takes over from the client on Connect.
    std::vector<std::string> argv = {CSI_STANDIN_PATH, "-w", "42"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    standin_.reset(new ChildProcess(argv, {}));
    ASSERT_TRUE(standin_->Started());
    int i = standin_->WaitLine("ready window=", kWait);
    ASSERT_GE(i, 0) << "the stand-in did not start";
    standinWindow_ = (HWND)std::stoul(standin_->Lines()[i].substr(strlen("ready window=")));
  }

  void ConnectLink() {
    // Workstation 7 is given here but is replaced by the client's 42 once the announce is
    // answered.
    ASSERT_TRUE(link_.Connect(&owner_, 7));
    lw_ = link_.GetLinkWindow();
  }

  void TearDown() override {
    if (standin_) {
      standin_->CloseInput();
      EXPECT_EQ(standin_->WaitExit(kWait), 0) << "the stand-in ends at the end of its input";
    }
  }

  // Serves this process's windows (the stand-in may be sending to us) until
  // the predicate holds or the time limit passes.
  bool Serve(const std::function<bool()>& done, int timeoutMs = kWait) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      port::GetPlainLoop().RunOnce(5);
    }
    return true;
  }
  // Finds the first line at or after `from` that contains `needle`, serving the loop meanwhile; -1
  // if it never appears in time.
  int ServeLine(const std::string& needle, int from = 0) {
    int found = -1;
    Serve([&] {
      std::vector<std::string> lines = standin_->Lines();
      for (int i = from; i < (int)lines.size(); ++i)
        if (lines[i].find(needle) != std::string::npos) {
          found = i;
          return true;
        }
      return false;
    });
    return found;
  }
  // Lines from `from` on that begin with `prefix`.
  int CountPrefix(const std::string& prefix, int from = 0, int to = -1) {
    std::vector<std::string> lines = standin_->Lines();
    if (to < 0) to = (int)lines.size();
    int n = 0;
    for (int i = from; i < to && i < (int)lines.size(); ++i)
      n += lines[i].compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  std::unique_ptr<ChildProcess> standin_;
  HWND standinWindow_ = 0;
  EventRecorder owner_;
  // Declared after owner_, so the link is destroyed before the owner it reports to.
  ccsilink link_;
  HWND lw_ = 0;
};

}  // namespace

TEST_F(LinkWithStandin, AnnounceIsAnsweredAndStatusConnectedSent) {
  StartStandin();
  ConnectLink();
  EXPECT_EQ(link_.GetCsiWindow(), standinWindow_);
  EXPECT_EQ(link_.GetWorkstation(), 42) << "the client's number replaces the given one";
  // Connect's announce carries the full link window as its param and lparam 0.
  int a = standin_->WaitLine("49153 param=" + std::to_string(lw_) + " lparam=0", kWait);
  ASSERT_GE(a, 0);
  // The connected status follows the announce (the search starts at a). It carries the window's
  // low 16 bits, e.g. 0x12345 shown as param=9029, and number 4.
  EXPECT_GE(standin_->WaitLine("2034 " + ParamText(lw_ & 0xFFFF) + " number=4", kWait, a), 0);
}

// Another program on the workstation that hangs (here a bus socket that
// takes the announce and never answers, until it is closed after 30 s) does
// not hold the announce: the link finds the CSI client well before that.
TEST_F(LinkWithStandin, AHungProgramDoesNotHoldTheAnnounce) {
  StartStandin();
  // The child exits at once and is reaped, so its process number belongs to no process while the
  // socket below is named after it.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);  // a process number nobody has now
  std::string path = port::BusDirectory() + "/" + std::to_string(gone) + ".sock";
  // A listening socket under the bus directory accepts connections (backlog 4) but never reads or
  // answers, so it behaves like a hung program on the bus.
  int hung = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(hung, (sockaddr*)&a, sizeof a), 0);
  ASSERT_EQ(listen(hung, 4), 0);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Closes the socket after 30 s, or as soon as done is set. The predicate guards against waking
  // early without done.
  std::thread release([&] {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    close(hung);
  });

  auto start = std::chrono::steady_clock::now();
  ConnectLink();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  release.join();
  // Removes the socket file so later tests do not find this dead endpoint on the bus.
  unlink(path.c_str());
  EXPECT_EQ(link_.GetCsiWindow(), standinWindow_);
  EXPECT_LT(took, 5.0) << "held by the hung program";
}

TEST_F(LinkWithStandin, NoClientMeansConnectFails) {
  ccsilink lonely;
  EXPECT_FALSE(lonely.Connect(&owner_, 3));
  EXPECT_EQ(lonely.GetCsiWindow(), 0u);
  EXPECT_EQ(lonely.GetWorkstation(), 3);
}

TEST_F(LinkWithStandin, RegistrationCarriesBit15AndRefusesBadNumbers) {
  StartStandin();
  ConnectLink();
  // 0 and 1000 are refused with -1 and leave the link unregistered; 999 is accepted and returns 1.
  EXPECT_EQ(link_.RegisterDevice(0), -1);
  EXPECT_EQ(link_.RegisterDevice(1000), -1);
  EXPECT_FALSE(link_.IsRegistered());
  EXPECT_EQ(link_.RegisterDevice(999), 1);
  EXPECT_TRUE(link_.IsRegistered());
  int r = standin_->WaitLine("2184 ", kWait);
  ASSERT_GE(r, 0);
  // The refused numbers sent nothing, so the first 2184 line is 999's. It carries the full link
  // window and bit 15.
  EXPECT_EQ(standin_->Lines()[r], "2184 param=" + std::to_string(lw_) + " device=999 bit15")
      << "the first registration the client saw is 999";
  EXPECT_EQ(link_.NotifyDevice(5), 1);
  EXPECT_GE(standin_->WaitLine("2185 param=" + std::to_string(lw_) + " device=5", kWait), 0);
  EXPECT_EQ(link_.NotifyDevice(1000), -1);
}

TEST_F(LinkWithStandin, SecondAnswerIsRecordedAndALostClientIsForgotten) {
  StartStandin();
  ConnectLink();
  // The check announces again; the client's answer is recorded as the last answer and agrees with
  // the connection already known.
  EXPECT_TRUE(link_.CheckConnection());
  EXPECT_EQ(link_.GetLastAnswer(), standinWindow_);
  EXPECT_EQ(link_.GetCsiWindow(), standinWindow_);
  EXPECT_EQ(link_.GetWorkstation(), 42);
  // The check's announce is told apart from Connect's by lparam=2.
  EXPECT_GE(standin_->WaitLine("49153 param=" + std::to_string(lw_ & 0xFFFF) + " lparam=2", kWait),
            0);

  standin_->Signal(SIGTERM);
  EXPECT_EQ(standin_->WaitExit(kWait), 0) << "the stand-in ends cleanly on SIGTERM";
  EXPECT_FALSE(link_.CheckConnection());
  EXPECT_EQ(link_.GetCsiWindow(), 0u);
  // Already ended, so TearDown must not close its input or wait for it again.
  standin_.reset();
}

TEST_F(LinkWithStandin, DisconnectBeforeAndAfterRegistration) {
  StartStandin();
  ConnectLink();
  // Disconnect's closing status is a 2034 with lparam 2, unlike the connected status with
  // number=4.
  const std::string closing = "2034 param=" + std::to_string(lw_ & 0xFFFF) + " lparam=2";
  link_.Disconnect();
  link_.NotifyDevice(3);  // marker
  int c = standin_->WaitLine(closing, kWait);
  int m = standin_->WaitLine("2185 ", kWait);
  ASSERT_GE(c, 0);
  ASSERT_GT(m, c);
  // Not registered yet, so Disconnect sent no 2186.
  EXPECT_EQ(CountPrefix("2186 ", 0, m), 0) << "not registered: status only";

  link_.RegisterDevice(7);
  link_.Disconnect();
  int c2 = standin_->WaitLine(closing, kWait, m);
  ASSERT_GT(c2, m);
  // Once registered, Disconnect also sends a 2186 with the full window and lparam 0 after the
  // closing status.
  EXPECT_GE(standin_->WaitLine("2186 param=" + std::to_string(lw_) + " lparam=0", kWait, c2), 0);
}

TEST_F(LinkWithStandin, CommandsAndModeChangesFromTheClient) {
  StartStandin();
  ConnectLink();
  link_.RegisterDevice(7);
  ASSERT_GE(standin_->WaitLine("2184 ", kWait), 0);

  struct Case {
    const char* line;   // typed into the stand-in
    int code;           // event expected, 0 for none
    int32_t second;     // its lParam
    std::string text;   // for 266
    const char* sent;   // the stand-in's result line
  };
  std::vector<Case> cases = {
      // Window-system messages from a peer: neither obeyed nor fatal.
      {"send 1 0 12345", 0, 0, "", "sent 1 result=0"},
      {"text 1 0 abc", 0, 0, "", "sent 1 result=0"},
      {"text 74 0 abc", 0, 0, "", "sent 74 result=0"},
      {"number 74 0 5", 0, 0, "", "sent 74 result=0"},
      {"IP 7 1 10 3", EV_CSI_COMMAND, 0, "IP 7 1 10 3", "sent 2189 result=1"},
      {"IW 7 'on air' 12 3", EV_CSI_COMMAND, 0, "IW 7 'on air' 12 3", "sent 2189 result=1"},
      // number form: eight hexadecimal digits spelling 999
      {"number 2180 0 999", EV_CSI_TXRX, 999, "", "sent 2180 result=1"},
      {"raw 2180 0 3030303030336537 0000000000000000", EV_CSI_TXRX, 999, "", "sent 2180 result=1"},
      {"raw 2180 0 3030303030334537 0000000000000000", EV_CSI_TXRX, 999, "", "sent 2180 result=1"},
      {"raw 2190 0 7a7a303030303030 0000000000000000", EV_CSI_RXONLY, 0, "", "sent 2190 result=1"},
      // text forms of other sizes, unterminated
      {"raw 2189 0 495020372031", EV_CSI_COMMAND, 0, "IP 7 1", "sent 2189 result=1"},
      {"raw 2189 0", EV_CSI_COMMAND, 0, "", "sent 2189 result=1"},
      // direct messages
      {"txrx 7", EV_CSI_TXRX, 7, "", "sent 2180 result=1"},
      {"rxonly 7", EV_CSI_RXONLY, 7, "", "sent 2190 result=0"},
      {"poll 7", EV_CSI_POLL, 7, "", "sent 2181 result=1"},
      {"close", EV_CSI_CLOSE, 0, "", "sent 2175 result=0"},
      // a command text sent directly carries no text: refused
      {"send 2189 0 12345", 0, 0, "", "sent 2189 result=0"},
  };
  // Each search starts past the previous result line, so a repeated result such as "sent 2180
  // result=1" matches this case's line and not an earlier one.
  int from = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    owner_.events.clear();
    ASSERT_TRUE(standin_->Send(c.line));
    int s = ServeLine(c.sent, from);
    ASSERT_GE(s, 0) << "no result line";
    from = s + 1;
    if (c.code == 0) {
      EXPECT_TRUE(owner_.events.empty());
      continue;
    }
    ASSERT_EQ(owner_.events.size(), 1u);
    const RecordedEvent& e = owner_.events[0];
    EXPECT_EQ(e.code, c.code);
    if (c.code == EV_CSI_COMMAND) {
      EXPECT_EQ(e.text, c.text);
    } else if (c.code != EV_CSI_CLOSE) {
      // Close is not checked here. Every other event names the link window as instance and carries
      // the lParam both as second value and as data.
      EXPECT_EQ(e.instanceId, (int32_t)lw_);
      EXPECT_EQ(e.second, c.second);
      EXPECT_EQ(e.data, (intptr_t)c.second);
    }
  }
  // A text the driver's handler left alone comes back in the reply.
  EXPECT_GE(standin_->WaitLine("2984 param=1 IW 7 'on air' 12 3", kWait), 0);
}

TEST_F(LinkWithStandin, APollIsAnsweredWithRevertivesWhileTheClientWaits) {
  StartStandin();
  ConnectLink();
  link_.RegisterDevice(12);
  // As the driver does: answer the poll from inside the command event.
  owner_.onEvent = [this](const RecordedEvent& e) {
    if (e.code != EV_CSI_COMMAND || e.text != "IP 12 1 3 7") return;
    const char* values[] = {"a", "b", "c"};
    // Only the third send sets the last flag, shown as bit15; the 7 becomes param=7 and device and
    // slot are shown three digits wide.
    for (int i = 1; i <= 3; ++i) link_.SendIR(12, i, values[i - 1], 7, false, i == 3);
  };
  int reg = standin_->WaitLine("2184 ", kWait);
  ASSERT_GE(reg, 0);
  int before = reg + 1;
  ASSERT_TRUE(standin_->Send("IP 12 1 3 7"));
  int s = ServeLine("sent 2189 result=1", before);
  ASSERT_GE(s, 0);
  std::vector<std::string> lines = standin_->Lines();
  // The lines between the registration and the result line must be exactly the three revertives
  // and then the reply.
  std::vector<std::string> got(lines.begin() + before, lines.begin() + s);
  std::vector<std::string> want = {
      "2187 param=7 IR 012 001 'a'", "2187 param=7 IR 012 002 'b'",
      "2187 param=7 bit15 IR 012 003 'c'", "2984 param=1 IP 12 1 3 7"};
  EXPECT_EQ(got, want);
}

TEST_F(LinkWithStandin, CommandsGivenAsArgumentsWaitForARegistration) {
  StartStandin({"IP 7 1 1 3", "txrx 7"});
  ConnectLink();
  // 200 ms of serving with no event shows nothing was sent before the registration.
  EXPECT_FALSE(Serve([&] { return !owner_.events.empty(); }, 200))
      << "nothing is sent before a driver registered";
  link_.RegisterDevice(7);
  ASSERT_TRUE(Serve([&] { return owner_.Count(EV_CSI_TXRX) == 1; }));
  // The command arrives first, then txrx, and nothing else.
  ASSERT_EQ(owner_.events.size(), 2u);
  EXPECT_EQ(owner_.events[0].text, "IP 7 1 1 3");
}

TEST_F(LinkWithStandin, AWrapped2984IsStoredAndNeverDispatched) {
  StartStandin();
  ConnectLink();
  link_.RegisterDevice(7);
  int before = standin_->WaitLine("2184 ", kWait) + 1;
  ASSERT_GT(before, 0);
  const ccopydataendpoint& wire = link_.Endpoint();
  // The reply count before the send, so exactly one stored reply can be checked.
  uint32_t replies = wire.ReplyCount();
  // A wrapped 2984 with value 5 and text hello.
  ASSERT_TRUE(standin_->Send("text 2984 5 hello"));
  int s = ServeLine("sent 2984 result=1", before);
  ASSERT_GE(s, 0);
  EXPECT_EQ(wire.ReplyCount(), replies + 1);
  EXPECT_EQ(wire.ReplyValue(), 5);
  EXPECT_STREQ(wire.ReplyText(), "hello");
  EXPECT_TRUE(owner_.events.empty());
  EXPECT_EQ(CountPrefix("2984 ", before, s), 0) << "nothing answered a reply";
}

TEST_F(LinkWithStandin, CommandTextsAndRequests) {
  StartStandin();
  ConnectLink();
  const std::string low = ParamText(lw_ & 0xFFFF);
  const std::string lws = std::to_string(lw_);
  // Zeroed and shared by the request cases; the DG and triple request checks below read it.
  char dest[600];
  memset(dest, 0, sizeof dest);
  std::string longText(600, 'x');

  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    std::vector<std::string> lines;
  };
  // A short alias used inside the case lambdas.
  ccsilink& l = link_;
  std::vector<Case> cases = {
      {"IR", [&] { return l.SendIR(12, 5, "1", 0, false, false); }, 1,
       {"2187 param=0 IR 012 005 '1'"}},
      {"IR query, last", [&] { return l.SendIR(12, 4096, "x", 7, true, true); }, 1,
       {"2188 param=7 bit15 IR 012 4096 'x'"}},
      {"IR empty", [&] { return l.SendIR(999, 1, "", 0, false, false); }, 1,
       {"2187 param=0 IR 999 001 ''"}},
      {"IR slot 0", [&] { return l.SendIR(12, 0, "1", 0, false, false); }, 0, {}},
      {"IR slot 4097", [&] { return l.SendIR(12, 4097, "1", 0, false, false); }, 0, {}},
      {"IR device 0", [&] { return l.SendIR(0, 5, "1", 0, false, false); }, 0, {}},
      {"IR device 1000", [&] { return l.SendIR(1000, 5, "1", 0, false, false); }, 0, {}},
      {"RR", [&] { return l.SendRR(3, 1, 0, 2, false, false); }, 1,
       {"2187 param=2 RR 003 001 000"}},
      {"RR top", [&] { return l.SendRR(3, 4096, 4096, 0, true, false); }, 1,
       {"2188 param=0 RR 003 4096 4096"}},
      {"RR number 3 4097", [&] { return l.SendRR(3, 1, 4097, 0, false, false); }, 0, {}},
      {"RR number 2 0", [&] { return l.SendRR(3, 0, 0, 0, false, false); }, 0, {}},
      {"GR", [&] { return l.SendGR(999, 4096, 4096, 5, false, true); }, 1,
       {"2187 param=5 bit15 GR 999 4096 4096"}},
      {"GR device 0", [&] { return l.SendGR(0, 1, 1, 5, false, true); }, 0, {}},
      {"GS flag", [&] { return l.SendGS(3, 1, 2, true); }, 0, {"2124 param=3 bit15 GS 3 1 2 42"}},
      {"GP", [&] { return l.SendGP(3, 1, 2); }, 0, {"2124 param=3 GP 3 1 2 42"}},
      {"GQ", [&] { return l.SendGQ(3, 1, 2); }, 0, {"2124 param=3 GQ 3 1 2 42"}},
      {"IW flag", [&] { return l.SendIW(7, "on air", 12, true); }, 0,
       {"2124 param=7 bit15 IW 7 'on air' 12 42"}},
      {"IW", [&] { return l.SendIW(7, "x", 12, false); }, 0, {"2124 param=7 IW 7 'x' 12 42"}},
      {"IW long text is cut to the form",
       [&] { return l.SendIW(7, longText.c_str(), 12, false); }, 0,
       {"2124 param=7 IW 7 '" + std::string(506, 'x')}},
      {"IP", [&] { return l.SendIP(7, 1, 10); }, 0, {"2124 param=7 IP 7 1 10 42"}},
      {"IQ", [&] { return l.SendIQ(7, 4090, 5000); }, 0, {"2124 param=7 IQ 7 4090 5000 42"}},
      {"RC", [&] { return l.SendRC(5, 1, 2, "abc", false); }, 0,
       {"2124 param=5 RC 5 1 2 ',abc' 42"}},
      {"RC without text", [&] { return l.SendRC(5, 1, 2, nullptr, true); }, 0,
       {"2124 param=5 bit15 RC 5 1 2 ',---' 42"}},
      {"RM", [&] { return l.SendRM(5, 1, 2, "t", 123456); }, 1,
       {"2124 param=5 RM 5 1 2 't' 123456 42", "2159 param=0 RM 5 1 2 't' 123456 42"}},
      {"RP", [&] { return l.SendRP(5, 1, 2); }, 0, {"2124 param=5 RP 5 1 2 42"}},
      {"RQ", [&] { return l.SendRQ(5, 1, 2); }, 0, {"2124 param=5 RQ 5 1 2 42"}},
      {"text message", [&] { return l.SendTextMessage(9, true, "hello"); }, 1,
       {"2165 param=9 bit15 hello"}},
      {"triple", [&] { return l.SendTriple(1, 2, 3, true); }, 1,
       {"2274 " + low + " triple=32769,2,3"}},
      {"number instead of triple", [&] { return l.SendTripleOrNumber(1, 0, 3, false); }, 0,
       {"2275 " + low + " number=1"}},
      {"triple b", [&] { return l.SendTripleOrNumber(4, 5, 6, true); }, 0,
       {"2276 " + low + " triple=32772,5,6"}},
      {"request by triple", [&] { return l.RequestByTriple(1, 2, 3, dest, sizeof dest); }, 1,
       {"2164 param=0 triple=1,2,3"}},
      {"DG", [&] { return l.RequestDG(1, 2, dest, 64); }, 0, {"2169 param=0 DG 1 2"}},
      {"DG length 0", [&] { return l.RequestDG(1, 2, dest, 0); }, 0, {}},
      {"word pair", [&] { return l.SendWordPair(11, 1, 2); }, 1,
       {"2037 param=11 lparam=131073"}},
      {"value", [&] { return l.SendValue(5, 6); }, 1, {"2215 param=6 lparam=5"}},
      {"register 1000", [&] { return l.RegisterDevice(1000); }, -1, {}},
      {"register 999", [&] { return l.RegisterDevice(999); }, 1,
       {"2184 param=" + lws + " device=999 bit15"}},
      {"notify", [&] { return l.NotifyDevice(5); }, 1, {"2185 param=" + lws + " device=5"}},
  };

  // Each case is followed by a marker message; the lines between two
  // markers are exactly what the case sent.
  int marker = 100000;
  // SendValue(a, b) shows as "2215 param=b lparam=a", as the "value" case confirms, so a marker is
  // a 2215 line with param=0 and the marker number.
  link_.SendValue(marker, 0);
  int prev = standin_->WaitLine("2215 param=0 lparam=" + std::to_string(marker), kWait);
  ASSERT_GE(prev, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // IR, RR, GR, text, triple, word pair, value, registration and notify sends return 1, most
    // 2124 command texts return 0, refused ones return 0 or -1.
    EXPECT_EQ(c.call(), c.result);
    ++marker;
    link_.SendValue(marker, 0);
    // Markers rise by one per case, and the search starts at the previous marker, so each marker
    // is found once and in order.
    int next = standin_->WaitLine("2215 param=0 lparam=" + std::to_string(marker), kWait, prev);
    ASSERT_GT(next, prev);
    std::vector<std::string> all = standin_->Lines();
    std::vector<std::string> got(all.begin() + prev + 1, all.begin() + next);
    // Refused cases expect no lines at all, so any stray send shows up as a count mismatch.
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].substr(0, c.lines[i].size()), c.lines[i]);
    if (std::string(c.name) == "DG") {
      // The DG request leaves its reply text in dest.
      EXPECT_STREQ(dest, "DG 1 2") << "the reply text";
    }
    if (std::string(c.name) == "request by triple") {
      // After the triple request, dest holds a single character.
      EXPECT_STREQ(dest, "\x01");
    }
    prev = next;
  }
}

TEST_F(LinkWithStandin, ClientGoneWhileASendWaits) {
  StartStandin({"--hang-on", "2165"});
  ConnectLink();
  ChildProcess* child = standin_.get();
  std::thread killer([child] {
    if (child->WaitLine("2165 ", kWait) >= 0) child->Kill();
  });
  EXPECT_EQ(link_.SendTextMessage(1, false, "never answered"), 0);
  killer.join();
  // The next sends find nobody and return at once.
  EXPECT_EQ(link_.SendIR(7, 1, "1", 0, false, false), 1);
  EXPECT_FALSE(link_.CheckConnection());
  standin_.reset();
}

TEST_F(LinkWithStandin, TheStandinShowsAndSurvivesMalformedMessages) {
  StartStandin();
  ConnectLink();
  auto raw = [&](int message, int param, const std::string& bytes) {
    std::vector<char> data(bytes.begin(), bytes.end());  // exactly these bytes
    COPYDATASTRUCT cds;
    cds.dwData = ((ULONG_PTR)message << 16) | (ULONG_PTR)(param & 0xFFFF);
    cds.cbData = (DWORD)data.size();
    // An empty byte string is sent as a null pointer with size 0.
    cds.lpData = data.empty() ? nullptr : data.data();
    return SendMessageA(standinWindow_, WM_COPYDATA, (WPARAM)lw_, (LPARAM)(intptr_t)&cds);
  };
  struct Case {
    int message, param;
    std::string bytes;
    std::string line;
  };
  std::vector<Case> cases = {
      {2187, 0x8003, std::string(600, 'y'), "2187 param=3 bit15 " + std::string(513, 'y') +
                                                " size=600"},
      {2187, 0, "IR\x01\\", "2187 param=0 IR\\x01\\x5c size=4"},
      {2275, 1, std::string("zz\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), "2275 param=1 number=0"},
      {2274, 0, "\x01", "2274 param=0 triple=1,0,0 size=1"},
      {1, 0, "abc", "1 param=0 refused"},
      {MSG_COPYDATA_REPLY, 2, "unterminated", "2984 param=2 unterminated"},
  };
  int from = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(raw(c.message, c.param, c.bytes), 1);
    int i = standin_->WaitLine(c.line, kWait, from);
    ASSERT_GE(i, 0);
    EXPECT_EQ(standin_->Lines()[i], c.line);
    from = i + 1;
  }
  // Sent directly, a window-system message carries a plain number.
  SendMessageA(standinWindow_, WM_CREATE, 0, 12345);
  EXPECT_EQ(link_.SendValue(77, 0), 1) << "the stand-in is still there";
  EXPECT_GE(standin_->WaitLine("2215 param=0 lparam=77", kWait), 0);
}

// --version answers on standard output; a mistyped option is refused with the
// usage, never taken for a command to send.
TEST(Standin, VersionAnswersAndUnknownOptionsAreRefusedWithTheUsage) {
  const struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the first line of standard output ("": none)
    const char* err;  // in standard error
  } cases[] = {
      {{"--version"}, 0, "csi-standin " DRIVER_VERSION, ""},
      {{"--no-inptu"}, 2, "", "unknown option --no-inptu"},
      {{"-x", "poll 7"}, 2, "", "unknown option -x"},
      {{"-w", "four"}, 2, "", "-w needs a number"},
  };
  // Each case's standard error goes to a file in this folder named after its first argument.
  const std::string folder = MakeTestFolder("options");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {CSI_STANDIN_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string errFile = folder + "/" + c.args[0] + ".err";
    ChildProcess standin(argv, {}, errFile);
    ASSERT_TRUE(standin.Started());
    if (*c.out) {
      EXPECT_EQ(standin.WaitLine("", kWait), 0);
    }
    EXPECT_EQ(standin.WaitExit(kWait), c.status);
    const std::vector<std::string> lines = standin.Lines();
    EXPECT_EQ(lines.empty() ? "" : lines[0], c.out);
    const std::string err = ReadNativeFile(errFile);
    // For --version the needle is empty and always found; only the refusals really test standard
    // error.
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    if (c.status != 0) {
      // Every refusal, exit status 2, also prints the usage.
      EXPECT_NE(err.find("Usage: csi-standin "), std::string::npos) << err;
    }
  }
}
