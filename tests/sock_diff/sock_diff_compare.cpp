// The differential check of the socket notifications: runs the scenario
// runner of the Linux build (the port layer) and that of the Windows build
// (ws2_32, under Wine), and compares what each scenario was notified of:
// the kinds, their order and their error codes.
//
//   sock_diff_compare LINUX_RUNNER WINDOWS_RUNNER.exe WORK_FOLDER
//
// WORK_FOLDER holds the Wine prefix (made on the first run and kept), the
// port layer's bus and prefix. Prints a table of every scenario with both
// results, and the reason of each difference that is accounted for. Exit
// status: 0 when every difference is accounted for, 1 when one is not (or a
// runner fails), 77 (skipped) when there is no Wine or no display for the
// windows of the Windows runner.
//
// A difference is accounted for when it is listed below with its reason:
// where Wine is known not to do what Windows does (WinSock's documented rules
// for WSAAsyncSelect say what Windows does), or where the port layer cannot
// see what WinSock sees; the other side must then give what Windows gives.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/childprocess.h"
#include "tests/e2e/wineprefix.h"

namespace {

struct Listed {
  const char* scenario;
  const char* who;      // whose notifications are not Windows': "Wine" or "port layer"
  const char* windows;  // what Windows posts, which the other side must give
  const char* reason;
};

// Why Wine's notifications are not Windows'. The rules of Windows are those
// WinSock documents for WSAAsyncSelect: FD_CLOSE carries WSAECONNRESET when
// the peer reset the connection, and a request (WSAAsyncSelect) posts
// FD_CLOSE at once for a connection that has been closed.
const char kWineResetAsClose[] =
    "Wine posts FD_CLOSE for a reset with error 0, as for a close; Windows posts it with "
    "WSAECONNRESET (10054)";
const char kWineResetKeepsBytes[] =
    "Wine's sockets are Linux's: bytes that arrived before a reset stay readable, so Wine posts "
    "FD_READ, then FD_CLOSE with 0; Windows drops them with the connection and posts FD_CLOSE "
    "with 10054 (after an FD_READ only if it had taken the bytes in before the reset came)";
const char kWineSilentAfterReset[] =
    "Wine posts nothing when asked again for a connection that was reset meanwhile; Windows posts "
    "FD_CLOSE, with 10054, when WSAAsyncSelect is called for a connection that has been closed";

const Listed kListed[] = {
    {"reset", "Wine", "CONNECT WRITE | READ | CLOSE:10054", kWineResetAsClose},
    {"reset_unread", "Wine", "CONNECT WRITE | CLOSE:10054", kWineResetKeepsBytes},
    {"stop_reset_restart", "Wine", "CONNECT WRITE | - | CLOSE:10054", kWineSilentAfterReset},
    {"stop_reset_unread_restart", "Wine", "CONNECT WRITE | - | CLOSE:10054",
     kWineSilentAfterReset},
    {"select_again_after_reset", "Wine", "CONNECT WRITE | CLOSE:10054 | CLOSE:10054",
     kWineSilentAfterReset},
    {"read_not_taken", "port layer", "CONNECT WRITE | READ | CLOSE",
     "WinSock posts FD_READ again only after the next recv; the port layer does not see recv "
     "(it is the BSD call) and renews FD_READ after each dispatched notification while bytes "
     "wait. Every reader of the driver takes bytes on each FD_READ, and then the two agree"},
};

const Listed* ListedFor(const std::string& scenario) {
  for (const Listed& l : kListed)
    if (scenario == l.scenario) return &l;
  return nullptr;
}


// Scenario -> its notifications, and the scenarios in the order given.
struct Results {
  std::vector<std::string> order;
  std::map<std::string, std::string> notes;
};

Results Parse(const std::string& text) {
  Results r;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(0, tab);
    r.order.push_back(name);
    r.notes[name] = line.substr(tab + 1);
  }
  return r;
}

bool Compare(const Results& lin, const Results& win) {
  if (lin.order.empty() || lin.order != win.order) {
    fprintf(stderr, "the runners ran different scenarios (%zu and %zu)\n", lin.order.size(),
            win.order.size());
    return false;
  }
  size_t width = 8;
  for (const std::string& name : lin.order) width = name.size() > width ? name.size() : width;
  size_t notesWidth = 10;
  for (const auto& entry : lin.notes)
    notesWidth = entry.second.size() > notesWidth ? entry.second.size() : notesWidth;
  printf("%-*s  %-*s  %s\n", static_cast<int>(width), "scenario", static_cast<int>(notesWidth),
         "port layer", "Wine");
  int same = 0, listed = 0, unexplained = 0;
  std::vector<std::string> reasons;
  for (const std::string& name : lin.order) {
    const std::string& l = lin.notes.at(name);
    const std::string& w = win.notes.at(name);
    const char* verdict = "same";
    if (l == w) {
      ++same;
    } else if (const Listed* why = ListedFor(name)) {
      // The side that is not listed must still post what Windows posts.
      const std::string& other = std::string(why->who) == "Wine" ? l : w;
      if (other == why->windows) {
        ++listed;
        verdict = "listed";
        reasons.push_back(name + " (" + why->who + "): " + why->reason);
      } else {
        ++unexplained;
        verdict = "DIFFERS (listed, but the other side is not what Windows posts)";
      }
    } else {
      ++unexplained;
      verdict = "DIFFERS";
    }
    printf("%-*s  %-*s  %-*s  %s\n", static_cast<int>(width), name.c_str(),
           static_cast<int>(notesWidth), l.c_str(), static_cast<int>(notesWidth), w.c_str(),
           verdict);
  }
  for (const std::string& r : reasons) printf("listed   %s\n", r.c_str());
  for (const Listed& l : kListed) {
    if (lin.notes.count(l.scenario) && lin.notes.at(l.scenario) == win.notes.at(l.scenario))
      printf("note     %s is listed but gave the same result\n", l.scenario);
  }
  printf("%zu scenarios compared: %d the same, %d listed differences, %d unexplained\n",
         lin.order.size(), same, listed, unexplained);
  return unexplained == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s LINUX_RUNNER WINDOWS_RUNNER.exe WORK_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string linux_runner = argv[1];
  const std::string windows_runner = argv[2];
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    printf("no X display for the windows of the Windows runner: the check is skipped\n");
    return 77;
  }
  std::string work, out;
  if (int status = SetUpWineRun(windows_runner, argv[3], &work)) return status;
  const std::string wine_prefix = work + "/wineprefix";
  const std::string wine64 = Wine64Loader();
  mkdir((work + "/bus").c_str(), 0700);
  mkdir((work + "/zvprefix").c_str(), 0700);
  setenv("ZELVANOR_BUS", (work + "/bus").c_str(), 1);
  setenv("ZELVANOR_PREFIX", (work + "/zvprefix").c_str(), 1);

  std::string linux_out, wine_out;
  if (!CaptureCommand(ShellQuote(linux_runner), &linux_out)) {
    fprintf(stderr, "the Linux runner failed\n");
    return 1;
  }
  if (!EnsureWinePrefix(wine_prefix)) {
    fprintf(stderr, "Wine could not make the prefix %s\n", wine_prefix.c_str());
    return 1;
  }
  const bool wine_ok =
      CaptureCommand(ShellQuote(wine64) + " " + ShellQuote(windows_runner) + " 2>/dev/null", &wine_out);
  CaptureCommand("wineserver -k 2>/dev/null || true", &out);
  if (!wine_ok) {
    fprintf(stderr, "the Windows runner failed under Wine\n");
    return 1;
  }
  return Compare(Parse(linux_out), Parse(wine_out)) ? 0 : 1;
}
