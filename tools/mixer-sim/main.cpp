// mixer-sim: stands in for the vision mixer's tally output. It listens on a
// TCP port and sends the tally stream to every client that connects, either
// a demo that keeps cutting between sources, a script of readable lines or
// a capture file that the driver wrote on site, played back.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/driverinfo.h"
#include "mixer/kahunamessages.h"
#include "tools/mixer-sim/simnet.h"
#include "tools/mixer-sim/simplayback.h"
#include "tools/mixer-sim/simscript.h"

namespace {

// Script sleeps, demo ticks, flapping and playback rates are all timed on this steady clock, so
// changes of wall time do not move them.
typedef std::chrono::steady_clock Clock;

// These defaults hold until ParseOptions changes them. demo is not set by --demo itself; it is
// derived at the end of parsing.
struct Options {
  int port = 50009;
  bool localOnly = false;
  bool demo = false;
  bool random = false;
  std::string script;  // file name, "-" for standard input
  int interval = 1000;
  int sources = 8;
  // 0 sends each message in one piece.
  int split = 0;
  int splitDelay = 5;
  // Number of garbage bytes put before each message; SendTo draws them from random_, which is
  // seeded with seed.
  int garbage = 0;
  unsigned seed = 1;
  bool keep = false;
  bool verbose = false;
  int flap = 0;           // period of going down and up again, 0: stay up
  bool flapCut = false;   // going down cuts a message in half
  bool replay = false;    // a new client first gets the tally state
  bool play = false;      // play back playFile
  std::string playFile;
  int rate = SimPlayback::DEFAULT_RATE;
};

void PrintHelp() {
  printf(
      "Usage: mixer-sim [options]\n"
      "\n"
      "Listens on a TCP port and sends a vision mixer's tally stream to every\n"
      "client that connects (the driver connects as a client). Nothing sent by a\n"
      "client is read for meaning. One line goes to standard output when the\n"
      "simulator listens and for every client that connects or goes:\n"
      "  listening on port P (all addresses|127.0.0.1 only)\n"
      "  client connected A:P (N connected)\n"
      "  client gone A:P (N connected)\n"
      "With --play, also one line about the file before the listening line, and\n"
      "one for every client that has been sent the whole file:\n"
      "  playing FILE: B bytes, M messages, S bytes outside messages\n"
      "  client served A:P (B bytes)\n"
      "\n"
      "Options:\n"
      "  --port N         TCP port (default 50009; 0 lets the system choose, the\n"
      "                   listening line tells which)\n"
      "  --local          accept connections on 127.0.0.1 only\n"
      "  --demo           demo mode (the default without --script): cuts the\n"
      "                   programme bank between sources 0..S-1 and M/E banks 1 and 2\n"
      "                   (class 5, super 0 and 1, source 0: programme slots 141 and\n"
      "                   149), while M/E bank 1 cycles sources 40-43 and M/E bank 2\n"
      "                   sources 80-83; a new client first gets the current state\n"
      "  --interval MS    demo: time between cuts (default 1000)\n"
      "  --sources S      demo: programme sources to cut between (1-120, default 8)\n"
      "  --random         demo: every interval one random tally message instead of\n"
      "                   the cycle: a source 0..S-1 on or off in the programme bank\n"
      "                   or in M/E bank 1 or 2, or output 0 of M/E bank 1 or 2 on\n"
      "                   or off the programme (the sequence follows --seed)\n"
      "  --script FILE    run the script in FILE ('-': standard input, line by line)\n"
      "                   and send its messages to every connected client; a file\n"
      "                   is checked completely before the simulator listens\n"
      "  --keep           after the script ends keep listening and keep the\n"
      "                   connections open (default: close them and exit)\n"
      "  --flap MS        go down and up again every MS milliseconds: down closes\n"
      "                   every connection and the port (connection attempts are\n"
      "                   refused; the line 'down' tells), up listens again on the\n"
      "                   same port (the listening line again)\n"
      "  --flap-cut       going down first sends each client the first 12 bytes\n"
      "                   of a programme tally message (source 119 on), as a\n"
      "                   mixer that dies in the middle of a message\n"
      "  --replay         a new client first gets the last message sent for every\n"
      "                   tally item of the script (stb, btb and out lines, an\n"
      "                   item being the line's fields without on/off), in the\n"
      "                   order they were last sent: the mixer's current state\n"
      "  --play FILE      play back a capture file that the driver wrote\n"
      "                   (CaptureMode=1: zelvanor_capture.dat, the raw bytes it\n"
      "                   read from the mixer): every client that connects gets\n"
      "                   the whole file from its start, byte for byte, and then\n"
      "                   stays connected (close it from the client's side, or\n"
      "                   end the simulator); the file is read once, at start\n"
      "  --rate N         with --play: messages a second (0-%d, default %d;\n"
      "                   0: as fast as the client takes them), timed from the\n"
      "                   client's connection so that a late message never delays\n"
      "                   the rest. Messages are counted as the driver cuts the\n"
      "                   stream: bytes between messages go out with the message\n"
      "                   after them, and what follows the last whole message (a\n"
      "                   message cut short, noise) goes out last, as one message\n"
      "  --split N        send each message in pieces of at most N bytes\n"
      "  --split-delay MS pause between the pieces (default 5)\n"
      "  --garbage N      put N garbage bytes (never 0xF1-0xF3) before each message\n"
      "  --seed N         seed of the garbage bytes (default 1)\n"
      "  --verbose        describe every message sent on standard error\n"
      "  --version        the version, the driver's it comes with\n"
      "  --help           this text\n"
      "\n"
      "%s"
      "\n"
      "Example:\n"
      "  printf 'wait-client\\nstb class=1 source=4 on\\nsleep 1000\\nclose\\n' |\n"
      "      mixer-sim --port 50009 --script -\n"
      "  mixer-sim --port 50009 --play zelvanor_capture.dat --rate 0\n",
      static_cast<int>(SimPlayback::MAX_RATE), static_cast<int>(SimPlayback::DEFAULT_RATE),
      SimScriptHelp());
}

// Said with every option refused; --help has the whole list.
void PrintUsage() {
  fprintf(stderr,
          "Usage: mixer-sim [--port N] [--local] [--demo [--interval MS] [--sources S] "
          "[--random]\n"
          "                 | --script FILE|- [--keep] | --play FILE [--rate N]] [--flap MS]\n"
          "                 [...]\n"
          "       mixer-sim --version | --help   (--help lists every option)\n");
}

// Accepts only a whole number within [low, high]. Base 0 lets strtol read hexadecimal with 0x and
// octal with a leading 0, so "010" is 8 and "0x20" is 32. A null pointer (no value given), empty
// text, trailing characters or an overflow fail.
bool ParseInt(const char* text, long low, long high, int* value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// Returns 0 to go on, otherwise the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
  // demoGiven covers --demo and --random alike. The clash checks run only after every argument has
  // been read, so the order of the options does not matter to them.
  bool demoGiven = false;
  const char* demoOption = "--demo";  // the one given, for the messages
  bool rateGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    int seed = 0;
    bool ok = true;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      exit(0);
    } else if (a == "--version") {
      printf("mixer-sim %s\n", DRIVER_VERSION);
      exit(0);
    } else if (a == "--local") {
      o->localOnly = true;
    } else if (a == "--demo") {
      demoGiven = true;
    } else if (a == "--random") {
      o->random = true;
      demoGiven = true;
      demoOption = "--random";
    } else if (a == "--keep") {
      o->keep = true;
    } else if (a == "--flap-cut") {
      o->flapCut = true;
    } else if (a == "--replay") {
      o->replay = true;
    } else if (a == "--flap") {
      // The comma operator moves i past the value whether or not it parsed; a failure is reported
      // below through ok.
      ok = ParseInt(next, 0, 3600000, &o->flap), ++i;
    } else if (a == "--verbose") {
      o->verbose = true;
    } else if (a == "--script" && next != nullptr) {
      o->script = next;
      ++i;
    } else if (a == "--play" && next != nullptr) {
      o->play = true;
      o->playFile = next;
      ++i;
    } else if (a == "--rate") {
      ok = ParseInt(next, 0, SimPlayback::MAX_RATE, &o->rate), ++i;
      rateGiven = true;
    } else if (a == "--port") {
      ok = ParseInt(next, 0, 65535, &o->port), ++i;
    } else if (a == "--interval") {
      ok = ParseInt(next, 1, 3600000, &o->interval), ++i;
    } else if (a == "--sources") {
      ok = ParseInt(next, 1, 120, &o->sources), ++i;
    } else if (a == "--split") {
      ok = ParseInt(next, 0, 65536, &o->split), ++i;
    } else if (a == "--split-delay") {
      ok = ParseInt(next, 0, 10000, &o->splitDelay), ++i;
    } else if (a == "--garbage") {
      ok = ParseInt(next, 0, 65536, &o->garbage), ++i;
    } else if (a == "--seed") {
      // Parsed into an int first because seed is unsigned; the range keeps it between 0 and
      // 0x7fffffff.
      ok = ParseInt(next, 0, 0x7fffffff, &seed), ++i;
      o->seed = static_cast<unsigned>(seed);
    } else {
      fprintf(stderr, "mixer-sim: unknown or incomplete option '%s'\n", a.c_str());
      PrintUsage();
      return 2;
    }
    if (!ok) {
      fprintf(stderr, "mixer-sim: bad value for %s\n", a.c_str());
      PrintUsage();
      return 2;
    }
  }
  // The clashes are tested in this order, and only the first one found is reported. For example,
  // --random --script x gives "--random and --script exclude each other".
  std::string clash;
  if (demoGiven && !o->script.empty()) {
    clash = std::string(demoOption) + " and --script exclude each other";
  } else if (o->play && demoGiven) {
    clash = std::string("--play and ") + demoOption + " exclude each other";
  } else if (o->play && !o->script.empty()) {
    clash = "--play and --script exclude each other";
  } else if (o->play && (o->split > 0 || o->garbage > 0 || o->replay)) {
    clash = "--play sends the file as it is: no --split, --garbage or --replay with it";
  } else if (rateGiven && !o->play) {
    clash = "--rate goes with --play";
  }
  if (!clash.empty()) {
    fprintf(stderr, "mixer-sim: %s\n", clash.c_str());
    PrintUsage();
    return 2;
  }
  // Demo runs whenever neither a script nor a capture file is given, so running with no options at
  // all starts the demo.
  o->demo = o->script.empty() && !o->play;
  return 0;
}

// One connected socket. start, sent and served are used only during playback; wantWrite also
// decides whether Run's poll asks this client for POLLOUT.
struct Client {
  SimSocket fd;
  std::string name;
  // --play: when the client connected, how much of the file it has been
  // sent, whether it has been told it is served, and whether the socket
  // must take more before the next send.
  Clock::time_point start;
  size_t sent = 0;
  bool served = false;
  bool wantWrite = false;
};

// Single-threaded. Run polls the listening socket, standard input and every client, and between
// polls it drives the demo, the playback or the script. Listen must succeed before Run is called;
// Flap later closes and reopens the listening socket on the port that the first Listen fixed.
class Simulator {
 public:
  // playback: the file of --play, or null.
  Simulator(const Options& o, std::unique_ptr<SimPlayback> playback)
      : opt_(o), random_(o.seed), playback_(std::move(playback)) {}

  bool Listen();
  int Run(std::deque<SimCommand> commands, bool fromStdin);

 private:
  void AcceptClients();
  void DropClient(size_t index, const char* why);
  void CloseAll();
  void ServeClients(const std::vector<SimPollFd>& fds, size_t firstClient);
  bool SendAll(SimSocket fd, const unsigned char* data, size_t length);
  void SendTo(SimSocket fd, const std::vector<unsigned char>& bytes, bool message);
  void Broadcast(const std::vector<unsigned char>& bytes, bool message);
  void Describe(const std::vector<unsigned char>& bytes, bool message);
  // Runs script commands until one has to wait; false when the script ended.
  bool AdvanceScript(Clock::time_point now);
  void DemoTick();
  void RandomTick();
  // Sends every client what the rate makes due, as far as its socket takes
  // it; returns the milliseconds until the next piece falls due (-1: none).
  int PlayTick(Clock::time_point now);
  std::vector<std::vector<unsigned char>> DemoState();
  bool ReadStdin();
  // Down when up, up when down (see --flap).
  void Flap();
  void StartFlapping(int periodMs);

  Options opt_;
  // kNoSocket before Listen and while the simulator is down through flapping.
  SimSocket listenFd_ = kNoSocket;
  InputFeed input_;
  std::vector<Client> clients_;
  std::mt19937 random_;

  // script
  std::deque<SimCommand> commands_;
  bool scriptEnded_ = false;  // no more commands will come
  Clock::time_point wakeAt_;
  bool sleeping_ = false;
  int waitingFor_ = 0;  // clients wait-client waits for
  std::string stdinLine_;
  int stdinLineNumber_ = 0;

  // demo
  int programme_ = -1;  // index into the programme items, -1 before the first cut
  // Source offset 0..3 for each M/E bank: bank 1 shows source 40 + offset, bank 2 shows source 80
  // + offset.
  int meSource_[2] = {0, 0};
  unsigned long ticks_ = 0;

  // flapping
  int flapPeriod_ = 0;
  Clock::time_point flapAt_;
  // The last message of every tally item sent, in the order sent.
  std::vector<std::pair<std::string, std::vector<unsigned char>>> state_;

  // Null unless --play was given; when set, Run serves the file instead of running a script.
  std::unique_ptr<SimPlayback> playback_;
};

// Creates, binds and listens on a new socket on each call, including when Flap brings the
// simulator up again. Every failure returns false with the reason on standard error. When bind or
// listen fails, listenFd_ still holds the socket, which Flap then closes.
bool Simulator::Listen() {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ == kNoSocket) {
    fprintf(stderr, "mixer-sim: socket: %s\n", SocketErrorText(LastSocketError()).c_str());
    return false;
  }
#ifndef _WIN32
  // On Windows this option would let a second program take the port while
  // we listen; a port held only by closing connections is free there anyway.
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
             sizeof(one));
#endif
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(opt_.port));
  addr.sin_addr.s_addr = htonl(opt_.localOnly ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) < 0) {
    fprintf(stderr, "mixer-sim: cannot bind port %d: %s\n", opt_.port,
            SocketErrorText(LastSocketError()).c_str());
    return false;
  }
  // Backlog of 16 pending connections.
  if (listen(listenFd_, 16) < 0) {
    fprintf(stderr, "mixer-sim: cannot listen: %s\n",
            SocketErrorText(LastSocketError()).c_str());
    return false;
  }
  socklen_t length = sizeof(addr);
  // With --port 0 the system chose the port; getsockname reads it back so that the listening line
  // and later calls to Listen use the real number.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
  SetNonBlocking(listenFd_);
  // Coming up again after going down takes the same port.
  opt_.port = ntohs(addr.sin_port);
  printf("listening on port %d (%s)\n", ntohs(addr.sin_port),
         opt_.localOnly ? "127.0.0.1 only" : "all addresses");
  fflush(stdout);
  return true;
}

// Accepts until accept reports nothing more (the socket is non-blocking), so one readiness serves
// every waiting connection. The client joins clients_ before anything is sent, so a failed send in
// SendTo can find it and drop it. It then gets the replay state and, with the cycling demo, the
// current tally.
void Simulator::AcceptClients() {
  for (;;) {
    sockaddr_in peer;
    socklen_t length = sizeof(peer);
    const SimSocket fd = accept(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length);
    if (fd == kNoSocket) return;
    SetNonBlocking(fd);
    int one = 1;
    // Split pieces should leave as separate segments.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address));
    Client c;
    c.fd = fd;
    c.name = std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
    c.start = Clock::now();
    clients_.push_back(c);
    printf("client connected %s (%zu connected)\n", c.name.c_str(), clients_.size());
    fflush(stdout);
    if (opt_.replay) {
      for (const auto& item : state_) SendTo(fd, item.second, true);
    }
    if (opt_.demo && !opt_.random) {
      for (const auto& m : DemoState()) SendTo(fd, m, true);
    }
  }
}

// The client is copied before the erase so its name is still there for the line. Clients after
// index move down by one.
void Simulator::DropClient(size_t index, const char* why) {
  const Client c = clients_[index];
  CloseSocket(c.fd);
  clients_.erase(clients_.begin() + index);
  printf("client gone %s (%zu connected)\n", c.name.c_str(), clients_.size());
  fflush(stdout);
  if (opt_.verbose) fprintf(stderr, "mixer-sim: %s: %s\n", c.name.c_str(), why);
}

// Drops from the back, so no remaining element moves.
void Simulator::CloseAll() {
  while (!clients_.empty()) DropClient(clients_.size() - 1, "closed by the simulator");
}

void Simulator::ServeClients(const std::vector<SimPollFd>& fds, size_t firstClient) {
  // Walk backwards so dropping keeps the earlier indices valid.
  for (size_t i = clients_.size(); i-- > 0;) {
    // Clients sit in fds from firstClient on, in clients_ order, as Run built them. An entry whose
    // descriptor does not match clients_[i] is skipped.
    const size_t at = firstClient + i;
    // Room to write alone is PlayTick's business.
    if (at >= fds.size() || fds[at].fd != clients_[i].fd || (fds[at].revents & ~POLLOUT) == 0)
      continue;
    char sink[4096];
    // A recv of 0 is an orderly close. A transient error (nothing to read yet) keeps the client;
    // any other error drops it, with the error text as the reason.
    const long n = recv(clients_[i].fd, sink, sizeof(sink), 0);
    const int error = n < 0 ? LastSocketError() : 0;
    if (n == 0) {
      DropClient(i, "closed by the client");
    } else if (n < 0 && !IsTransientError(error)) {
      DropClient(i, SocketErrorText(error).c_str());
    }
    // Anything a client sends is read and ignored: the mixer link is
    // receive-only on the driver's side.
  }
}

// Loops until every byte is out. A full socket waits up to 5 s for room and fails after that; any
// other error, or a send of 0 bytes, fails at once. While it waits, the whole simulator waits with
// it.
bool Simulator::SendAll(SimSocket fd, const unsigned char* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    const long n = send(fd, reinterpret_cast<const char*>(data + done),
                        static_cast<int>(length - done), NoSignalFlag());
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && IsTransientError(LastSocketError())) {
      // A client that does not read for 5 s is dropped rather than
      // stalling every other one.
      SimPollFd p = {fd, POLLOUT, 0};
      if (WaitSockets(&p, 1, 5000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Garbage is added only to messages, and any drawn value for which kahuna::MessageLength is
// nonzero is drawn again. The bytes then go out in pieces of opt_.split with splitDelay ms between
// them. For example, a 10-byte message with --garbage 2 --split 5 is 12 bytes sent as 5, 5, 2.
void Simulator::SendTo(SimSocket fd, const std::vector<unsigned char>& bytes, bool message) {
  std::vector<unsigned char> out;
  if (message) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < opt_.garbage; ++i) {
      int b;
      do {
        b = byte(random_);
      } while (kahuna::MessageLength(static_cast<unsigned char>(b)) != 0);
      out.push_back(static_cast<unsigned char>(b));
    }
  }
  out.insert(out.end(), bytes.begin(), bytes.end());

  const size_t piece = opt_.split > 0 ? static_cast<size_t>(opt_.split) : out.size();
  for (size_t at = 0; at < out.size(); at += piece) {
    const size_t n = out.size() - at < piece ? out.size() - at : piece;
    if (at > 0 && opt_.splitDelay > 0) SleepMs(opt_.splitDelay);
    // When a piece fails, the rest is not sent and the client is looked up by its descriptor and
    // dropped; if it is already gone from clients_, nothing more happens.
    if (!SendAll(fd, out.data() + at, n)) {
      for (size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i].fd == fd) {
          DropClient(i, "send failed");
          break;
        }
      }
      return;
    }
  }
}

// Only with --verbose. Writes each byte as a lowercase hex pair followed by a space, e.g. "0a ff "
// for 0x0A 0xFF, along with the number of clients the bytes go to.
void Simulator::Describe(const std::vector<unsigned char>& bytes, bool message) {
  if (!opt_.verbose) return;
  std::string hex;
  char two[4];
  for (unsigned char b : bytes) {
    snprintf(two, sizeof(two), "%02x ", b);
    hex += two;
  }
  fprintf(stderr, "mixer-sim: %s %s to %zu client(s)\n", message ? "message" : "bytes",
          hex.c_str(), clients_.size());
}

// Describe runs before any send, so the count it prints is taken before any client is dropped.
void Simulator::Broadcast(const std::vector<unsigned char>& bytes, bool message) {
  Describe(bytes, message);
  // SendTo may drop the client it sends to; take the list first.
  std::vector<SimSocket> fds;
  for (const Client& c : clients_) fds.push_back(c.fd);
  for (SimSocket fd : fds) SendTo(fd, bytes, message);
}

// A pending sleep or wait-client returns true until it is over. After that, commands run in order
// until one has to wait or the queue is empty. An empty queue returns true while standard input
// may still add commands, and false once the script has ended.
bool Simulator::AdvanceScript(Clock::time_point now) {
  for (;;) {
    if (sleeping_) {
      if (now < wakeAt_) return true;
      sleeping_ = false;
    }
    if (waitingFor_ > 0) {
      if (static_cast<int>(clients_.size()) < waitingFor_) return true;
      waitingFor_ = 0;
    }
    if (commands_.empty()) return !scriptEnded_;
    SimCommand c = commands_.front();
    commands_.pop_front();
    switch (c.kind) {
      case SimCommand::SEND:
        Broadcast(c.bytes, c.message);
        // For --replay, state_ keeps at most one entry per item: the old one is removed and the
        // new one appended, so the order is that of last sending. For example, A, B, then A again
        // leaves B, A.
        if (!c.item.empty()) {
          for (size_t i = 0; i < state_.size(); ++i) {
            if (state_[i].first == c.item) {
              state_.erase(state_.begin() + i);
              break;
            }
          }
          state_.emplace_back(c.item, c.bytes);
        }
        break;
      case SimCommand::SLEEP:
        sleeping_ = true;
        // The sleep is timed from the current clock, not from the time passed in, and now is
        // refreshed so that the test at the top of the loop uses the same clock.
        wakeAt_ = Clock::now() + std::chrono::milliseconds(c.value);
        now = Clock::now();
        break;
      case SimCommand::WAIT_CLIENT:
        // Waits until at least this many clients are connected; 0 does not wait at all.
        waitingFor_ = c.value;
        break;
      case SimCommand::CLOSE:
        CloseAll();
        break;
      case SimCommand::FLAP:
        StartFlapping(c.value);
        break;
      case SimCommand::SPLIT:
        opt_.split = c.value;
        break;
      case SimCommand::GARBAGE:
        opt_.garbage = c.value;
        break;
      // Drops whatever commands are left and ends the script, even while standard input is still
      // open.
      case SimCommand::QUIT:
        commands_.clear();
        scriptEnded_ = true;
        return false;
      case SimCommand::NOTHING:
        break;
    }
  }
}

// Programme items: sources 0..S-1, then M/E bank 1 and M/E bank 2 outputs.
std::vector<std::vector<unsigned char>> Simulator::DemoState() {
  // Builds what a new client needs: both M/E banks on their current sources, then the programme
  // item on, if a cut has happened yet. A programme index p below opt_.sources is source p of
  // class 1; p equal to sources or sources+1 is output 0 of M/E bank 1 or 2. With 8 sources, index
  // 9 is M/E bank 2.
  std::vector<std::vector<unsigned char>> out;
  unsigned char m[kahuna::MAX_LENGTH];
  for (int bank = 0; bank < 2; ++bank) {
    // For example, offset 3 on the second bank (bank index 1) gives source 80 + 3 = 83.
    const int n = kahuna::BuildBtb(m, bank, 0, 0, 1, 0, 40 * (bank + 1) + meSource_[bank], true);
    out.emplace_back(m, m + n);
  }
  if (programme_ >= 0) {
    int n;
    if (programme_ < opt_.sources) {
      n = kahuna::BuildStb(m, 1, 0, programme_, true);
    } else {
      n = kahuna::BuildStb(m, 5, programme_ - opt_.sources, 0, true);
    }
    out.emplace_back(m, m + n);
  }
  return out;
}

// Makes one cut: the old programme item goes off and the next one goes on, wrapping over sources+2
// items. With 8 sources the order is sources 0..7, M/E bank 1, M/E bank 2, then source 0 again.
// The first tick sends no off message, because programme_ starts at -1 and becomes 0.
void Simulator::DemoTick() {
  unsigned char m[kahuna::MAX_LENGTH];
  int n;
  // The M/E banks change their source every tick, after the programme cut.
  const int items = opt_.sources + 2;
  const int old = programme_;
  programme_ = (programme_ + 1) % items;
  if (old >= 0) {
    n = old < opt_.sources ? kahuna::BuildStb(m, 1, 0, old, false)
                           : kahuna::BuildStb(m, 5, old - opt_.sources, 0, false);
    Broadcast(std::vector<unsigned char>(m, m + n), true);
  }
  n = programme_ < opt_.sources ? kahuna::BuildStb(m, 1, 0, programme_, true)
                                : kahuna::BuildStb(m, 5, programme_ - opt_.sources, 0, true);
  Broadcast(std::vector<unsigned char>(m, m + n), true);
  if (opt_.verbose) {
    if (programme_ < opt_.sources) {
      // The slot printed is the source plus one, e.g. source 41 is slot 42.
      fprintf(stderr, "mixer-sim: programme on source %d (slot %d)\n", programme_,
              programme_ + 1);
    } else {
      const int bank = programme_ - opt_.sources;
      fprintf(stderr, "mixer-sim: programme on M/E bank %d output 0 (source %d, slot %d)\n",
              bank + 1, 40 * (bank + 1) + meSource_[bank], 40 * (bank + 1) + meSource_[bank] + 1);
    }
  }

  // Each bank turns its current source off, steps its offset 0→1→2→3→0, and turns the new source
  // on, so clients never see two sources on at once in one bank.
  for (int bank = 0; bank < 2; ++bank) {
    const int base = 40 * (bank + 1);
    n = kahuna::BuildBtb(m, bank, 0, 0, 1, 0, base + meSource_[bank], false);
    Broadcast(std::vector<unsigned char>(m, m + n), true);
    meSource_[bank] = (meSource_[bank] + 1) % 4;
    n = kahuna::BuildBtb(m, bank, 0, 0, 1, 0, base + meSource_[bank], true);
    Broadcast(std::vector<unsigned char>(m, m + n), true);
  }
  ++ticks_;
}

// Random tally reaches every source slot, directly and through the M/E
// banks. Two banks with one entry per source and one output each keep about
// a quarter of the sources off air, so the slots keep changing for as long
// as the simulator runs; more banks or entries would soon tally everything.
void Simulator::RandomTick() {
  unsigned char m[kahuna::MAX_LENGTH];
  int n;
  // kind 0-5 (six in ten) picks a programme source, 6-8 a source in an M/E bank, and 9 an M/E bank
  // output on programme. All four values are drawn every tick, whatever kind comes out, so a given
  // seed always gives the same sequence.
  const int kind = std::uniform_int_distribution<int>(0, 9)(random_);
  const bool on = std::uniform_int_distribution<int>(0, 1)(random_) == 1;
  // Cannot be empty, because --sources is at least 1.
  const int source = std::uniform_int_distribution<int>(0, opt_.sources - 1)(random_);
  const unsigned char bank =
      static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 1)(random_));
  if (kind < 6) {
    n = kahuna::BuildStb(m, 1, 0, source, on);
  } else if (kind < 9) {
    n = kahuna::BuildBtb(m, bank, 0, 0, 1, 0, source, on);
  } else {
    n = kahuna::BuildStb(m, 5, bank, 0, on);
  }
  Broadcast(std::vector<unsigned char>(m, m + n), true);
  ++ticks_;
}

// Timing is per client and counted from its own connection, so each client gets the file from its
// first byte. Each turn it sends at most what BytesDue allows, capped at 1 MiB. The return is the
// shortest wait until any client's next piece is due; it is -1 when every client is waiting for
// its socket or has all its pieces due.
int Simulator::PlayTick(Clock::time_point now) {
  const std::vector<unsigned char>& bytes = playback_->Bytes();
  int timeout = -1;
  // Walk backwards so dropping keeps the earlier indices valid.
  for (size_t i = clients_.size(); i-- > 0;) {
    Client& c = clients_[i];
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - c.start).count();
    const size_t due = playback_->BytesDue(elapsed, opt_.rate);
    c.wantWrite = false;
    if (c.sent < due) {
      // One send a turn: what the socket does not take now waits for the
      // room the next wait reports, and no client holds up the others.
      const size_t chunk = due - c.sent < (1u << 20) ? due - c.sent : (1u << 20);
      const long n = send(c.fd, reinterpret_cast<const char*>(bytes.data() + c.sent),
                          static_cast<int>(chunk), NoSignalFlag());
      const int error = n < 0 ? LastSocketError() : 0;
      if (n < 0 && !IsTransientError(error)) {
        DropClient(i, SocketErrorText(error).c_str());
        continue;
      }
      if (n > 0) {
        if (opt_.verbose)
          fprintf(stderr, "mixer-sim: %s: bytes %zu-%zu of %zu sent\n", c.name.c_str(), c.sent,
                  c.sent + static_cast<size_t>(n) - 1, bytes.size());
        c.sent += static_cast<size_t>(n);
      }
      // When set, Run's poll waits for POLLOUT on this client; it stays set only while due bytes
      // are still unsent.
      c.wantWrite = c.sent < due;
    }
    // The served line is printed once per client; an empty file counts as served on the first
    // turn.
    if (c.sent == bytes.size() && !c.served) {
      c.served = true;
      printf("client served %s (%zu bytes)\n", c.name.c_str(), bytes.size());
      fflush(stdout);
    }
    const size_t pieces = playback_->PiecesDue(elapsed, opt_.rate);
    if (c.wantWrite || pieces >= playback_->Pieces()) continue;
    // Against the client's start, rounded up: never woken before it is due.
    const int64_t waitUs = SimPlayback::DueUs(pieces, opt_.rate) - elapsed;
    // Rounded up: 1500 µs becomes 2 ms, so the next turn finds the piece due.
    const int ms = static_cast<int>(waitUs <= 0 ? 0 : (waitUs + 999) / 1000);
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

// Period 0 stops flapping; if the simulator is down at that moment, it comes up at once.
void Simulator::StartFlapping(int periodMs) {
  flapPeriod_ = periodMs;
  flapAt_ = Clock::now() + std::chrono::milliseconds(periodMs);
  if (periodMs == 0 && listenFd_ == kNoSocket) Flap();  // stop flapping: up for good
}

// Alternates each call. With no listening socket, it listens again on opt_.port and prints the
// listening line. Otherwise it may first send a cut message, then drops every client, closes the
// port and prints "down".
void Simulator::Flap() {
  if (listenFd_ == kNoSocket) {
    // Only a socket that Listen created and then failed to bind or listen on is closed here; if
    // socket() itself failed, listenFd_ is already kNoSocket.
    if (!Listen() && listenFd_ != kNoSocket) {
      // The port is taken meanwhile: try again at the next turn.
      CloseSocket(listenFd_);
      listenFd_ = kNoSocket;
    }
    return;
  }
  if (opt_.flapCut) {
    unsigned char m[kahuna::MAX_LENGTH];
    kahuna::BuildStb(m, 1, 0, 119, true);
    // Sends the first 12 bytes of a programme tally for source 119 to each client. Send errors are
    // ignored, because every connection is closed next.
    for (const Client& c : clients_) SendAll(c.fd, m, 12);
  }
  CloseAll();
  CloseSocket(listenFd_);
  listenFd_ = kNoSocket;
  printf("down\n");
  fflush(stdout);
}

// Reads what standard input holds; complete lines become commands.
// False at the end of input.
bool Simulator::ReadStdin() {
  // A partial line stays in stdinLine_ until its line end arrives or the input closes.
  const bool open = input_.Take(&stdinLine_);
  // A last line without its line end still counts.
  if (!open && !stdinLine_.empty() && stdinLine_.back() != '\n') stdinLine_ += '\n';
  size_t end;
  while ((end = stdinLine_.find('\n')) != std::string::npos) {
    std::string line = stdinLine_.substr(0, end);
    stdinLine_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // typed on Windows
    ++stdinLineNumber_;
    SimCommand c;
    std::string error;
    // A bad line is reported with its number and skipped; unlike a script file, reading goes on.
    if (!ParseSimLine(line, &c, &error)) {
      fprintf(stderr, "mixer-sim: line %d ignored: %s\n", stdinLineNumber_, error.c_str());
    } else if (c.kind != SimCommand::NOTHING) {
      commands_.push_back(c);
    }
  }
  return open;
}

// Each turn takes the timeout from the active mode, flaps if a flap is due, then polls. After the
// poll it handles standard input, then client input, then new connections, in that order.
int Simulator::Run(std::deque<SimCommand> commands, bool fromStdin) {
  commands_ = std::move(commands);
  // A script file is wholly in commands, so it has ended as soon as its queue is empty; with
  // standard input, the end comes from ReadStdin or from quit.
  scriptEnded_ = !fromStdin;
  bool stdinOpen = fromStdin;
  if (fromStdin && !input_.Start()) return 1;
  Clock::time_point nextTick = Clock::now();
  // Runs even when --flap is 0; it then only records the period, because the simulator is already
  // listening.
  StartFlapping(opt_.flap);

  for (;;) {
    const Clock::time_point now = Clock::now();
    int timeout = -1;
    if (opt_.demo) {
      if (now >= nextTick) {
        if (opt_.random) {
          RandomTick();
        } else {
          DemoTick();
        }
        nextTick += std::chrono::milliseconds(opt_.interval);
        // Ticks keep to a fixed grid. If the loop falls more than an interval behind, the grid
        // restarts from now instead of sending a burst of catch-up ticks. For example, with an
        // interval of 1000 and the loop 2500 ms late, nextTick + 1000 is still in the past, so the
        // next tick is at now + 1000.
        if (nextTick < now) nextTick = now + std::chrono::milliseconds(opt_.interval);
      }
      timeout = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count());
      if (timeout < 0) timeout = 0;
    } else if (playback_) {
      timeout = PlayTick(now);
    } else if (!AdvanceScript(now)) {
      if (!opt_.keep) {
        CloseAll();
        return 0;
      }
    } else if (sleeping_) {
      timeout = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt_ - Clock::now()).count());
      if (timeout < 0) timeout = 0;
    }

    if (flapPeriod_ > 0) {
      if (Clock::now() >= flapAt_) {
        Flap();
        flapAt_ = Clock::now() + std::chrono::milliseconds(flapPeriod_);
      }
      const int untilFlap = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(flapAt_ - Clock::now()).count());
      // The poll wakes at whichever comes first: the mode's timeout or the next flap.
      if (timeout < 0 || untilFlap < timeout) timeout = untilFlap < 0 ? 0 : untilFlap;
    }

    std::vector<SimPollFd> fds;
    // While down (flapping) there is no port to watch.
    const bool listening = listenFd_ != kNoSocket;
    if (listening) fds.push_back({listenFd_, POLLIN, 0});
    const size_t stdinAt = fds.size();
    const bool watchStdin = stdinOpen && !scriptEnded_;
    if (watchStdin) fds.push_back({input_.Descriptor(), POLLIN, 0});
    // Down, with no standard input to watch, there is nothing to poll, so the loop only sleeps for
    // the timeout (100 ms when there is none).
    if (fds.empty()) {
      SleepMs(timeout < 0 ? 100 : timeout);
      if (flapPeriod_ == 0) Flap();  // flapping stopped while the port was taken
      continue;
    }
    const size_t firstClient = fds.size();
    // Clients are added in clients_ order after firstClient, which ServeClients depends on.
    for (const Client& c : clients_)
      fds.push_back({c.fd, static_cast<short>(c.wantWrite ? POLLIN | POLLOUT : POLLIN), 0});
    const int ready = WaitSockets(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      const int error = LastSocketError();
      if (IsTransientError(error)) continue;
      fprintf(stderr, "mixer-sim: poll: %s\n", SocketErrorText(error).c_str());
      return 1;
    }
    // A timeout with nothing ready goes straight to the next turn's timing.
    if (ready == 0) continue;
    if (watchStdin && fds[stdinAt].revents != 0 && !ReadStdin()) {
      stdinOpen = false;
      scriptEnded_ = true;
    }
    ServeClients(fds, firstClient);
    // Accepting last keeps new clients out of this turn's fds, whose indices ServeClients has just
    // used.
    if (listening && fds[0].revents != 0) AcceptClients();
  }
}

// Reads and checks a whole script file; false (with the reasons on standard
// error) when any line is bad.
bool LoadScript(const std::string& name, std::deque<SimCommand>* commands) {
  // Every line is checked, even after an error, so all bad lines are reported in one run. Lines
  // that parse to NOTHING are dropped.
  std::ifstream in(name);
  if (!in) {
    fprintf(stderr, "mixer-sim: cannot read script '%s'\n", name.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SimCommand c;
    std::string error;
    if (!ParseSimLine(line, &c, &error)) {
      fprintf(stderr, "mixer-sim: %s:%d: %s\n", name.c_str(), number, error.c_str());
      ok = false;
    } else if (c.kind != SimCommand::NOTHING) {
      commands->push_back(c);
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // The script file and the capture file are both checked before anything listens, so a bad file
  // exits with status 2 without opening the port.
  if (!PrepareProcess()) return 1;
  Options options;
  const int status = ParseOptions(argc, argv, &options);
  if (status != 0) return status;

  std::deque<SimCommand> commands;
  const bool fromStdin = options.script == "-";
  if (!options.script.empty() && !fromStdin && !LoadScript(options.script, &commands)) return 2;

  std::unique_ptr<SimPlayback> playback;
  if (options.play) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!SimPlayback::Load(options.playFile, &bytes, &error)) {
      fprintf(stderr, "mixer-sim: cannot read capture file '%s': %s\n", options.playFile.c_str(),
              error.c_str());
      PrintUsage();
      return 2;
    }
    // The capture is read once here, and every client is served from these same bytes.
    playback.reset(new SimPlayback(std::move(bytes)));
    printf("playing %s: %zu bytes, %zu messages, %zu bytes outside messages\n",
           options.playFile.c_str(), playback->Bytes().size(), playback->Messages(),
           playback->StrayBytes());
    fflush(stdout);
  }

  Simulator sim(options, std::move(playback));
  if (!sim.Listen()) return 1;
  return sim.Run(std::move(commands), fromStdin);
}
