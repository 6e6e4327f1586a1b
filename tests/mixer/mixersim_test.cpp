// The mixer simulator: its script language, the cutting and timing of a
// played-back capture, and the real program serving a script, the demo and
// a capture file, its bytes read back through the stream framer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driverinfo.h"
#include "mixer/ckahuna.h"
#include "mixer/ctcp.h"
#include "mixer/kahunamessages.h"
#include "platform/mainloop.h"
#include "support/events.h"
#include "tests/mixer/testenv.h"
#include "tools/mixer-sim/simplayback.h"
#include "tools/mixer-sim/simscript.h"

extern char** environ;

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::chrono::steady_clock Clock;
const int kLimitMs = 10000;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The simulator as a child process with its standard input and output on
// pipes and its standard error in a file.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    errFile_ = TestRoot() + "/sim-stderr-" + std::to_string(counter_++) + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MIXER_SIM_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, MIXER_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~SimProcess() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
  }

  // Next line of standard output within the time limit; false if none came.
  bool ReadLine(std::string* line, int limitMs = kLimitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        *line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      pollfd p = {stdout_, POLLIN, 0};
      if (poll(&p, 1, MsLeft(deadline)) <= 0) return false;
      char buffer[512];
      const ssize_t n = read(stdout_, buffer, sizeof(buffer));
      if (n <= 0) return false;
      pending_.append(buffer, n);
    }
  }
  // Waits for the line starting with prefix; false on time-out or end.
  bool WaitForLine(const std::string& prefix, std::string* line = nullptr) {
    std::string l;
    while (ReadLine(&l)) {
      if (l.rfind(prefix, 0) == 0) {
        if (line) *line = l;
        return true;
      }
    }
    return false;
  }
  int WaitListening() {
    std::string line;
    if (!WaitForLine("listening on port ", &line)) return -1;
    return atoi(line.c_str() + strlen("listening on port "));
  }
  void Write(const std::string& text) {
    ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    close(stdin_);
    stdin_ = -1;
  }
  // Exit status within the time limit, or -1.
  int Wait() {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLimitMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (MsLeft(deadline) == 0) return -1;
      pollfd none = {-1, 0, 0};
      poll(&none, 0, 10);
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Stderr() const { return ReadNativeFile(errFile_); }
  bool Started() const { return pid_ > 0; }

 private:
  static int counter_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string pending_;
  std::string errFile_;
};
int SimProcess::counter_ = 0;

// Reads from fd into the framer until `done` or the end of the stream,
// within the time limit. Returns every byte read.
Bytes ReadInto(int fd, ckahuna& framer, const std::function<bool()>& done,
               std::vector<size_t>* chunkSizes = nullptr) {
  Bytes all;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLimitMs);
  while (!done()) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
    unsigned char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    if (chunkSizes) chunkSizes->push_back(static_cast<size_t>(n));
    all.insert(all.end(), buffer, buffer + n);
    framer.ProcessData(buffer, static_cast<int32_t>(n));
  }
  return all;
}

Bytes Stb(int cls, int super, int source, bool on) {
  unsigned char m[kahuna::MAX_LENGTH];
  return Bytes(m, m + kahuna::BuildStb(m, cls, super, source, on));
}
Bytes Btb(int me, int hi, int lo, int cls, int super, int source, bool on, int type = 2) {
  unsigned char m[kahuna::MAX_LENGTH];
  return Bytes(m, m + kahuna::BuildBtb(m, me, hi, lo, cls, super, source, on, type));
}
Bytes Out(int me, int output, bool on, int type = 5) {
  unsigned char m[kahuna::MAX_LENGTH];
  return Bytes(m, m + kahuna::BuildOutputStatus(m, me, output, on, type));
}

std::string WriteScript(const std::string& text) {
  static int n = 0;
  const std::string path = TestRoot() + "/script-" + std::to_string(n++) + ".txt";
  WriteNativeFile(path, text);
  return path;
}

std::string WriteCapture(const Bytes& bytes) {
  static int n = 0;
  const std::string path = TestRoot() + "/capture-" + std::to_string(n++) + ".dat";
  WriteNativeFile(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Reads until `size` bytes have come, the stream ends or the time limit.
Bytes ReadBytes(int fd, size_t size, Clock::time_point* lastAt = nullptr) {
  Bytes all;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLimitMs);
  while (all.size() < size) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
    unsigned char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    all.insert(all.end(), buffer, buffer + n);
    if (lastAt) *lastAt = Clock::now();
  }
  return all;
}

// Whether the connection is still open with nothing more to read.
bool OpenAndQuiet(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

}  // namespace

TEST(SimScript, LinesBecomeTheMessagesTheyName) {
  struct Case {
    const char* line;
    Bytes bytes;
  };
  Bytes stbRaw = Stb(1, 0, 0, true);
  stbRaw[kahuna::STB_SOURCE_HI] = 0;
  stbRaw[kahuna::STB_SOURCE_LO] = 255;
  const Case cases[] = {
      {"stb class=1 super=0 source=4 on", Stb(1, 0, 4, true)},
      {"  stb source=255 off  ", Stb(1, 0, 255, false)},  // class 1 by default; 1*255+0
      {"stb class=5 super=2 source=0x07 on", Stb(5, 2, 7, true)},
      {"stb srchi=0 srclo=255 on", stbRaw},
      {"btb me=0 hi=2 lo=1 class=1 source=9 on", Btb(0, 2, 1, 1, 0, 9, true)},
      {"btb me=6 type=3 source=1 off", Btb(6, 0, 0, 1, 0, 1, false, 3)},
      {"out me=0 output=3 on", Out(0, 3, true)},
      {"out me=1 output=300 off type=9", Out(1, 300, false, 9)},
      {"hex 55 aa 01 0xF2 abc", {0x55, 0xAA, 0x01, 0xF2, 0x0A, 0xBC}},
  };
  for (const Case& c : cases) {
    SimCommand cmd;
    std::string error;
    ASSERT_TRUE(ParseSimLine(c.line, &cmd, &error)) << c.line << ": " << error;
    EXPECT_EQ(cmd.kind, SimCommand::SEND) << c.line;
    EXPECT_EQ(cmd.bytes, c.bytes) << c.line;
  }
  EXPECT_EQ(Stb(1, 0, 255, false)[kahuna::STB_SOURCE_HI], 1);
}

TEST(SimScript, ControlLinesAndBadLines) {
  struct Case {
    const char* line;
    bool ok;
    SimCommand::Kind kind;
    int value;
  };
  const Case cases[] = {
      {"", true, SimCommand::NOTHING, 0},
      {"# comment", true, SimCommand::NOTHING, 0},
      {"sleep 200", true, SimCommand::SLEEP, 200},
      {"wait-client", true, SimCommand::WAIT_CLIENT, 1},
      {"wait-client 3", true, SimCommand::WAIT_CLIENT, 3},
      {"close", true, SimCommand::CLOSE, 0},
      {"split 5", true, SimCommand::SPLIT, 5},
      {"garbage 0", true, SimCommand::GARBAGE, 0},
      {"quit", true, SimCommand::QUIT, 0},
      {"stb class=1 source=4", false, SimCommand::NOTHING, 0},      // neither on nor off
      {"stb class=256 on", false, SimCommand::NOTHING, 0},          // not a byte
      {"stb source=65280 on", false, SimCommand::NOTHING, 0},       // beyond 255*255+254
      {"stb me=1 on", false, SimCommand::NOTHING, 0},               // no such field
      {"out output=-1 on", false, SimCommand::NOTHING, 0},
      {"hex", false, SimCommand::NOTHING, 0},
      {"hex 5g", false, SimCommand::NOTHING, 0},
      {"sleep", false, SimCommand::NOTHING, 0},
      {"sleep 10 20", false, SimCommand::NOTHING, 0},
      {"close now", false, SimCommand::NOTHING, 0},
      {"wait-client 0", false, SimCommand::NOTHING, 0},
      {"cut 3", false, SimCommand::NOTHING, 0},
  };
  for (const Case& c : cases) {
    SimCommand cmd;
    std::string error;
    EXPECT_EQ(ParseSimLine(c.line, &cmd, &error), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(cmd.kind, c.kind) << c.line;
      EXPECT_EQ(cmd.value, c.value) << c.line;
    } else {
      EXPECT_FALSE(error.empty()) << c.line;
    }
  }
}

// A capture is cut where the driver's framer cuts it: each piece is the
// noise before a message and the message, and whatever follows the last
// whole message is one piece more. The framer, fed the same bytes, must
// find exactly the messages that end the pieces.
TEST(SimPlayback, CutsACaptureWhereTheFramerCutsIt) {
  const Bytes stb = Stb(1, 0, 4, true);
  const Bytes btb = Btb(0, 2, 1, 1, 0, 9, false);
  // Start byte values inside a message are its data, not a new message.
  Bytes inner = Stb(1, 0xF2, 0, true);
  inner[kahuna::STB_SOURCE_LO] = 0xF3;
  inner[20] = 0xF1;
  const Bytes noise = {0x55, 0xAA, 0x00, 0x0D, 0x0A, 0x1A};
  const Bytes cut(btb.begin(), btb.begin() + 10);
  const struct Case {
    const char* name;
    Bytes bytes;
    std::vector<size_t> ends;
    size_t messages;
    size_t stray;
  } cases[] = {
      {"empty file", {}, {}, 0, 0},
      {"one message", stb, {24}, 1, 0},
      {"noise before and between messages", Join({noise, stb, {0x01}, btb}), {30, 47}, 2, 7},
      {"start byte values inside a message", Join({inner, btb}), {24, 40}, 2, 0},
      {"a message cut short at the end", Join({stb, cut}), {24, 34}, 1, 10},
      {"noise alone", noise, {6}, 0, 6},
      {"noise after the last message", Join({btb, noise}), {16, 22}, 1, 6},
      {"a lone start byte", {0xF3}, {1}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SimPlayback play(c.bytes);
    EXPECT_EQ(play.Bytes(), c.bytes);
    ASSERT_EQ(play.Pieces(), c.ends.size());
    for (size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(play.PieceEnd(i), c.ends[i]) << i;
    EXPECT_EQ(play.Messages(), c.messages);
    EXPECT_EQ(play.StrayBytes(), c.stray);

    EventRecorder r;
    ckahuna framer(&r);
    framer.ProcessData(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    ASSERT_EQ(r.events.size(), c.messages);
    for (size_t i = 0; i < c.messages; ++i) {
      const Bytes& m = r.events[i].bytes;
      ASSERT_LE(m.size(), play.PieceEnd(i));
      EXPECT_EQ(m, Bytes(c.bytes.begin() + (play.PieceEnd(i) - m.size()),
                         c.bytes.begin() + play.PieceEnd(i)))
          << "message " << i << " does not end piece " << i;
    }
  }
}

// Piece i falls due i / rate seconds after the start, counted from the
// start each time: no rounding piles up over a long run, and the wake-up
// time of a piece is never before the moment the count includes it.
TEST(SimPlayback, PacesPiecesAgainstTheStart) {
  Bytes many;
  for (int i = 0; i < 500; ++i) {
    const Bytes m = Stb(1, 0, i % 120, i % 2 == 0);
    many.insert(many.end(), m.begin(), m.end());
  }
  const SimPlayback play(many);
  ASSERT_EQ(play.Pieces(), 500u);
  const SimPlayback empty(Bytes{});

  const struct Case {
    const char* name;
    const SimPlayback& play;
    int rate;
    int64_t elapsedUs;
    size_t pieces;
  } cases[] = {
      {"rate 0: everything at once", play, 0, 0, 500},
      {"default rate: the first at once", play, SimPlayback::DEFAULT_RATE, 0, 1},
      {"default rate: just before the second", play, SimPlayback::DEFAULT_RATE, 9999, 1},
      {"default rate: the second", play, SimPlayback::DEFAULT_RATE, 10000, 2},
      {"default rate: after 2.5 s", play, SimPlayback::DEFAULT_RATE, 2500000, 251},
      {"default rate: long after the end", play, SimPlayback::DEFAULT_RATE, 3600000000LL, 500},
      {"a rate that does not divide a second", play, 3, 333333, 1},
      {"a rate that does not divide a second, due", play, 3, 333334, 2},
      {"no drift after 100 s at 3 a second", play, 3, 99999999, 300},
      // elapsed * rate just past 2^64: wrapped, it would be barely started
      {"no overflow after 214 days", play, SimPlayback::MAX_RATE, 18446744073710LL, 500},
      {"empty file", empty, 0, 0, 0},
      {"empty file, default rate", empty, SimPlayback::DEFAULT_RATE, 5000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.play.PiecesDue(c.elapsedUs, c.rate), c.pieces);
    EXPECT_EQ(c.play.BytesDue(c.elapsedUs, c.rate), c.pieces == 0 ? 0 : c.pieces * 24);
  }

  for (int rate : {1, 3, 7, 100, 999983, static_cast<int>(SimPlayback::MAX_RATE)}) {
    for (size_t i = 1; i < play.Pieces(); ++i) {
      const int64_t due = SimPlayback::DueUs(i, rate);
      ASSERT_EQ(play.PiecesDue(due, rate), i + 1) << "rate " << rate << ", piece " << i;
      ASSERT_EQ(play.PiecesDue(due - 1, rate), i) << "rate " << rate << ", piece " << i;
    }
  }
  EXPECT_EQ(SimPlayback::DueUs(3000, 3), 1000000000);  // exactly 1000 s
  EXPECT_EQ(SimPlayback::DueUs(499, 0), 0);
}

TEST(MixerSim, ScriptedMessagesArriveSplitAndWithGarbageAndFrameCleanly) {
  const std::string script = WriteScript(
      "# every kind once, then raw bytes that form a message of their own\n"
      "wait-client\n"
      "stb class=1 super=0 source=4 on\n"
      "btb me=0 hi=2 lo=1 class=1 source=9 on\n"
      "out me=0 output=3 on\n"
      "hex f1 00 00 00 01 00 01 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
      "close\n");
  SimProcess sim({"--port", "0", "--local", "--script", script, "--split", "5", "--garbage",
                  "3", "--split-delay", "20"});
  ASSERT_TRUE(sim.Started());
  const int port = sim.WaitListening();
  ASSERT_GT(port, 0) << sim.Stderr();

  const int fd = ConnectTo(port);
  ASSERT_GE(fd, 0);
  EventRecorder r;
  ckahuna framer(&r);
  std::vector<size_t> chunks;
  const Bytes all = ReadInto(fd, framer, [] { return false; }, &chunks);  // to the end
  close(fd);

  const std::vector<Bytes> expected = {Stb(1, 0, 4, true), Btb(0, 2, 1, 1, 0, 9, true),
                                       Out(0, 3, true), Stb(1, 0, 255, true)};
  ASSERT_EQ(r.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.events[i].bytes, expected[i]) << i;
  // Three garbage bytes before each of the three messages; none before hex.
  EXPECT_EQ(all.size(), 24u + 16u + 24u + 24u + 3u * 3u);
  // Pieces of 5 bytes sent 20 ms apart (about 0.4 s in all) do not arrive
  // in one read.
  EXPECT_GT(chunks.size(), 1u);

  std::string line;
  ASSERT_TRUE(sim.WaitForLine("client connected 127.0.0.1:", &line));
  EXPECT_NE(line.find("(1 connected)"), std::string::npos) << line;
  ASSERT_TRUE(sim.WaitForLine("client gone 127.0.0.1:", &line));
  EXPECT_NE(line.find("(0 connected)"), std::string::npos) << line;
  EXPECT_EQ(sim.Wait(), 0);  // the script ended, so did the simulator
}

// The driver's receive path: simulator -> transport (raw mode, plain loop)
// -> framer, with messages cut into odd pieces and noise between them.
TEST(MixerSim, StreamThroughTheTransportIntoTheFramer) {
  std::string text = "wait-client\n";
  std::vector<Bytes> expected;
  for (int i = 0; i < 60; ++i) {
    if (i % 3 == 0) {
      text += "stb class=1 source=" + std::to_string(i) + " on\n";
      expected.push_back(Stb(1, 0, i, true));
    } else if (i % 3 == 1) {
      text += "btb me=" + std::to_string(i % 6) + " hi=3 lo=2 class=1 source=" +
              std::to_string(i) + " off\n";
      expected.push_back(Btb(i % 6, 3, 2, 1, 0, i, false));
    } else {
      text += "out me=1 output=" + std::to_string(i % 8) + " on\n";
      expected.push_back(Out(1, i % 8, true));
    }
  }
  text += "close\n";
  SimProcess sim({"--port", "0", "--local", "--script", WriteScript(text), "--split", "7",
                  "--garbage", "2", "--split-delay", "0"});
  const int port = sim.WaitListening();
  ASSERT_GT(port, 0) << sim.Stderr();

  EventRecorder framed;
  ckahuna framer(&framed);
  struct Feeder : ccallback {
    ckahuna* framer = nullptr;
    bool closed = false;
    int32_t OnCallback(int32_t, int32_t code, int32_t first, int32_t, int32_t,
                       void* data) override {
      if (code == EV_TCP_DATA && first > 0) framer->ProcessData(data, first);
      if (code == EV_TCP_CLOSED) closed = true;
      return 0;
    }
  } feeder;
  feeder.framer = &framer;
  ctcp tcp;
  ASSERT_EQ(tcp.Init(&feeder, 0, ctcp::TCP_MODE_RAW, 0), 0);
  ASSERT_GT(tcp.Connect("127.0.0.1", port), 0);
  ASSERT_TRUE(port::GetPlainLoop().RunUntil([&] { return feeder.closed; }, kLimitMs));

  ASSERT_EQ(framed.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(framed.events[i].bytes, expected[i]) << i;
  EXPECT_EQ(sim.Wait(), 0);
}

TEST(MixerSim, ScriptFromStandardInputRunsLineByLine) {
  SimProcess sim({"--port", "0", "--local", "--script", "-"});
  sim.Write("wait-client\n");
  const int port = sim.WaitListening();
  ASSERT_GT(port, 0) << sim.Stderr();
  const int fd = ConnectTo(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sim.WaitForLine("client connected"));

  EventRecorder r;
  ckahuna framer(&r);
  sim.Write("stb class=1 source=12 on\nnot a command\n");
  ReadInto(fd, framer, [&] { return r.events.size() == 1; });
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].bytes, Stb(1, 0, 12, true));

  sim.Write("btb me=5 source=3 off\nclose\n");
  ReadInto(fd, framer, [] { return false; });
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[1].bytes, Btb(5, 0, 0, 1, 0, 3, false));
  close(fd);
  ASSERT_TRUE(sim.WaitForLine("client gone"));
  sim.CloseInput();
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_NE(sim.Stderr().find("line 3 ignored: unknown command 'not'"), std::string::npos)
      << sim.Stderr();
}

TEST(MixerSim, DemoSendsTheStateFirstAndThenCutsOnTheProgrammeBank) {
  SimProcess sim({"--port", "0", "--local", "--demo", "--interval", "30", "--sources", "3"});
  const int port = sim.WaitListening();
  ASSERT_GT(port, 0) << sim.Stderr();
  const int fd = ConnectTo(port);
  ASSERT_GE(fd, 0);

  EventRecorder r;
  ckahuna framer(&r);
  // Programme items cycle: sources 0, 1, 2, then M/E 1 and M/E 2 (class 5).
  auto programmeOn = [&] {
    std::vector<std::pair<int, int>> on;  // class, source slot key
    for (const RecordedEvent& e : r.events) {
      if (e.code == EV_KAHUNA_STB && kahuna::IsOnAir(e.bytes[kahuna::STB_FLAGS])) {
        on.emplace_back(e.bytes[kahuna::STB_CLASS],
                        e.bytes[kahuna::STB_CLASS] == 1 ? e.bytes[kahuna::STB_SOURCE_LO]
                                                        : e.bytes[kahuna::STB_SUPER]);
      }
    }
    return on;
  };
  ReadInto(fd, framer, [&] { return programmeOn().size() >= 8; });
  close(fd);
  ASSERT_GE(programmeOn().size(), 8u);
  // A new client first hears both M/E banks' sources.
  ASSERT_GE(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].code, EV_KAHUNA_BTB);
  EXPECT_EQ(r.events[1].code, EV_KAHUNA_BTB);

  // After the first cut the order is fixed; find it and check 5 steps.
  const std::vector<std::pair<int, int>> cycle = {{1, 0}, {1, 1}, {1, 2}, {5, 0}, {5, 1}};
  const std::vector<std::pair<int, int>> on = programmeOn();
  size_t start = 0;
  while (start < cycle.size() && cycle[start] != on[1]) ++start;
  ASSERT_LT(start, cycle.size());
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(on[i], cycle[(start + i - 1) % cycle.size()]) << i;
  // Every cut takes the previous item off before the next goes on.
  int onNow = 0;
  for (const RecordedEvent& e : r.events) {
    if (e.code != EV_KAHUNA_STB) continue;
    onNow += kahuna::IsOnAir(e.bytes[kahuna::STB_FLAGS]) ? 1 : -1;
    EXPECT_LE(onNow, 1);
  }
}

// Every client gets the whole file from its own start, at the rate asked
// for, and keeps its connection once served.
TEST(MixerSim, PlaysACaptureToEachClientFromItsStartAtTheRate) {
  std::vector<Bytes> parts = {{0x00, 0x0D, 0x0A, 0x1A}};  // noise a text-mode read would mangle
  for (int i = 0; i < 10; ++i)
    parts.push_back(i % 2 ? Btb(1, 0, i, 1, 0, i, true) : Stb(1, 0, i, true));
  const Bytes last = Stb(1, 0, 119, true);
  parts.push_back(Bytes(last.begin(), last.begin() + 12));
  const Bytes file = Join(parts);  // 11 pieces: 10 messages, then the cut one
  const int rate = 50;
  SimProcess sim({"--port", "0", "--local", "--play", WriteCapture(file), "--rate",
                  std::to_string(rate)});
  std::string line;
  ASSERT_TRUE(sim.ReadLine(&line)) << sim.Stderr();
  EXPECT_NE(line.find(": " + std::to_string(file.size()) + " bytes, 10 messages, 16 bytes outside "
                      "messages"),
            std::string::npos)
      << line;
  const int port = sim.WaitListening();
  ASSERT_GT(port, 0) << sim.Stderr();

  const Clock::time_point firstStart = Clock::now();
  const int first = ConnectTo(port);
  ASSERT_GE(first, 0);
  // The second client comes while the first is about half way.
  const Bytes firstHalf = ReadBytes(first, 5 * 24);
  ASSERT_LT(firstHalf.size(), file.size());
  const Clock::time_point secondStart = Clock::now();
  const int second = ConnectTo(port);
  ASSERT_GE(second, 0);
  Clock::time_point firstEnd, secondEnd;
  const Bytes firstRest = ReadBytes(first, file.size() - firstHalf.size(), &firstEnd);
  EXPECT_EQ(Join({firstHalf, firstRest}), file);
  EXPECT_EQ(ReadBytes(second, file.size(), &secondEnd), file);
  ASSERT_TRUE(sim.WaitForLine("client served 127.0.0.1:", &line));
  EXPECT_NE(line.find("(" + std::to_string(file.size()) + " bytes)"), std::string::npos) << line;
  ASSERT_TRUE(sim.WaitForLine("client served 127.0.0.1:"));

  // Not sooner than the rate allows: the 11th piece is due 10 / 50 s after
  // a client's start. (Later is the machine's business, not checked.)
  const auto atLeast = std::chrono::milliseconds(10 * 1000 / rate);
  EXPECT_GE(firstEnd - firstStart, atLeast);
  EXPECT_GE(secondEnd - secondStart, atLeast);

  // Served clients stay: by the time a third one is taken in, a close of
  // theirs would have been sent.
  const int third = ConnectTo(port);
  ASSERT_GE(third, 0);
  bool three = false;
  while (!three && sim.WaitForLine("client connected", &line))
    three = line.find("(3 connected)") != std::string::npos;
  ASSERT_TRUE(three) << "no third client taken in";
  EXPECT_TRUE(OpenAndQuiet(first));
  EXPECT_TRUE(OpenAndQuiet(second));
  close(first);
  close(second);
  close(third);
}

// Whatever a file holds goes out byte for byte at rate 0, and a client that
// reads nothing holds up no other: each has its own place in the file.
TEST(MixerSim, PlaysAnyFileAsItIsWithoutOneClientHoldingUpAnother) {
  Bytes big;
  for (int i = 0; big.size() < (8u << 20); ++i) {
    const Bytes m = i % 3 ? Stb(1, 0, i % 120, i % 2 == 0) : Btb(i % 6, 0, 1, 1, 0, i % 120, true);
    big.insert(big.end(), m.begin(), m.end());
  }
  Bytes garbage;
  for (int b = 0; b < 256; ++b) garbage.push_back(static_cast<unsigned char>(b));
  const struct Case {
    const char* name;
    Bytes bytes;
    bool slowClient;
  } cases[] = {
      {"empty file", {}, false},
      {"every byte value, start bytes cut short among them", garbage, false},
      {"8 MB with a client that reads nothing", big, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim({"--port", "0", "--local", "--play", WriteCapture(c.bytes), "--rate", "0"});
    const int port = sim.WaitListening();
    ASSERT_GT(port, 0) << sim.Stderr();

    int slow = -1;
    if (c.slowClient) {
      // A small receive window: the simulator's sends to it soon stop.
      slow = socket(AF_INET, SOCK_STREAM, 0);
      int small = 4096;
      setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_TRUE(sim.WaitForLine("client connected"));
    }
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadBytes(fd, c.bytes.size()), c.bytes);
    std::string line;
    ASSERT_TRUE(sim.WaitForLine("client served", &line));
    EXPECT_NE(line.find("(" + std::to_string(c.bytes.size()) + " bytes)"), std::string::npos)
        << line;
    if (slow >= 0) {
      EXPECT_EQ(ReadBytes(slow, c.bytes.size()), c.bytes) << "the slow client lost its place";
      ASSERT_TRUE(sim.WaitForLine("client served"));
      EXPECT_TRUE(OpenAndQuiet(slow));
      close(slow);
    }
    EXPECT_TRUE(OpenAndQuiet(fd));
    close(fd);
    ASSERT_TRUE(sim.WaitForLine("client gone"));
    EXPECT_EQ(sim.Stderr(), "");
  }
}

TEST(MixerSim, BadScriptFileIsRefusedBeforeListening) {
  const std::string script = WriteScript("stb class=1 source=4 on\nstb class=1 source=4\n");
  SimProcess sim({"--port", "0", "--script", script});
  std::string line;
  EXPECT_FALSE(sim.ReadLine(&line));  // end of output, no listening line
  EXPECT_EQ(sim.Wait(), 2);
  EXPECT_NE(sim.Stderr().find(":2: say 'on' or 'off'"), std::string::npos) << sim.Stderr();
}

TEST(MixerSim, HelpDescribesOptionsAndScriptCommands) {
  SimProcess sim({"--help"});
  std::string text, line;
  while (sim.ReadLine(&line)) text += line + "\n";
  EXPECT_EQ(sim.Wait(), 0);
  for (const char* word : {"--port", "--local", "--demo", "--interval", "--script", "--split",
                           "--garbage", "stb ", "btb ", "out ", "hex ", "sleep ", "wait-client",
                           "close", "--play FILE", "--rate N", "zelvanor_capture.dat",
                           "client served"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

// --version answers on standard output; an option it does not know, a bad
// value, a capture file it cannot read or options that do not go together
// are refused with the usage before anything listens.
TEST(MixerSim, VersionAnswersAndBadOptionsAreRefusedWithTheUsage) {
  const std::string capture = WriteCapture(Stb(1, 0, 4, true));
  const std::string missing = TestRoot() + "/no-such-capture.dat";
  const std::string script = WriteScript("stb class=1 source=4 on\n");
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the first line of standard output ("": none)
    std::string err;  // in standard error
  } cases[] = {
      {{"--version"}, 0, "mixer-sim " DRIVER_VERSION, ""},
      {{"--prot", "50009"}, 2, "", "unknown or incomplete option '--prot'"},
      {{"-p"}, 2, "", "unknown or incomplete option '-p'"},
      {{"--port", "70000"}, 2, "", "bad value for --port"},
      {{"--play"}, 2, "", "unknown or incomplete option '--play'"},
      {{"--play", missing}, 2, "",
       "cannot read capture file '" + missing + "': No such file or directory"},
      {{"--play", TestRoot()}, 2, "", "cannot read capture file '" + TestRoot() + "': "},
      {{"--play", capture, "--rate", "-1"}, 2, "", "bad value for --rate"},
      {{"--play", capture, "--rate", "fast"}, 2, "", "bad value for --rate"},
      {{"--play", capture, "--rate", "1000001"}, 2, "", "bad value for --rate"},
      {{"--play", capture, "--rate"}, 2, "", "bad value for --rate"},
      {{"--rate", "10"}, 2, "", "--rate goes with --play"},
      {{"--play", capture, "--demo"}, 2, "", "--play and --demo exclude each other"},
      {{"--random", "--play", capture}, 2, "", "--play and --random exclude each other"},
      {{"--play", capture, "--script", script}, 2, "", "--play and --script exclude each other"},
      {{"--play", capture, "--garbage", "3"}, 2, "", "--play sends the file as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()) +
                 (c.args.size() > 2 ? " " + c.args[2] : std::string()));
    SimProcess sim(c.args);
    std::string line;
    EXPECT_EQ(sim.ReadLine(&line) ? line : "", c.out);
    EXPECT_EQ(sim.Wait(), c.status);
    const std::string err = sim.Stderr();
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    if (c.status != 0) {
      EXPECT_NE(err.find("Usage: mixer-sim "), std::string::npos) << err;
    }
  }
}
