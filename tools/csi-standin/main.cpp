// csi-standin: plays the CSI client on the bus so that drivers can be run
// and tested without the real control system. Prints one line for every
// message it receives and sends the commands it reads from standard input
// (or is given as arguments).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "driver/driverinfo.h"
#include "platform/window.h"
#include "tools/csi-standin/cstandin.h"
#include "tools/csi-standin/standinos.h"

namespace {

#ifdef _WIN32
const char kWhere[] = "among the desktop's windows";
const char kStopBy[] = "Ctrl+C or a close request";
#else
const char kWhere[] = "on the bus (ZELVANOR_BUS)";
const char kStopBy[] = "SIGINT/SIGTERM";
#endif

void PrintHelp(FILE* out) {
  fprintf(out,
          "Usage: csi-standin [options] [command ...]\n"
          "Plays the CSI client %s: answers the announce of\n"
          "drivers with its window and workstation number, accepts their status,\n"
          "registration and deregistration, answers every wrapped message, and prints\n"
          "one line for every message it receives, e.g.\n"
          "  2184 param=<window> device=7 bit15\n"
          "  2187 param=0 IR 007 005 '1'\n"
          "Options:\n"
          "  -w, --workstation N   workstation number reported to drivers (default 1)\n"
          "  --no-input            do not read standard input; run until %s\n"
          "  --hang-on MSG         on receiving the wrapped message MSG, print it and\n"
          "                        never answer (for testing a peer that disappears)\n"
          "  --count-revertives    count the revertives received (see the count\n"
          "                        command) instead of printing a line for each\n"
          "  --version             the version, the driver's it comes with\n"
          "  -h, --help            this text\n"
          "Commands given as arguments are sent, in order, once a driver has\n"
          "registered. Standard input is read line by line; its end (or quit) ends\n"
          "the stand-in.\n\n%s",
          kWhere, kStopBy, cstandin::Usage());
}

// Said with every argument refused; --help has the whole text.
void PrintUsage() {
  fputs("Usage: csi-standin [-w N] [--no-input] [--hang-on MSG] [--count-revertives] "
        "[command ...]\n"
        "       csi-standin --version | --help   (--help explains options and commands)\n",
        stderr);
}

// Accepts only a whole decimal number: null or empty text, trailing characters, an overflow
// reported through errno, or a value outside -2147483647..2147483647 fail. So "7x" and "" fail,
// "-3" passes, and -2147483648 is refused as well.
bool ParseInt(const char* text, int* value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = (int)v;
  return true;
}

}  // namespace

// Arguments are read in order, and a bad option exits with status 2 before any window exists.
// --help and --version exit 0 when they are reached, so a bad option placed before them still
// wins.
int main(int argc, char** argv) {
  int workstation = 1;
  bool readInput = true;
  // Stays -1 unless --hang-on gives a message number.
  int hangOn = -1;
  bool countRevertives = false;
  // Non-option arguments in the order given. Run sends each one only once a driver has registered.
  std::deque<std::string> pending;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintHelp(stdout);
      return 0;
    } else if (a == "--version") {
      printf("csi-standin %s\n", DRIVER_VERSION);
      return 0;
    } else if (a == "-w" || a == "--workstation") {
      // The value is the next argument. A missing or non-numeric one stops with status 2 and the
      // short usage; otherwise i skips past it.
      if (i + 1 >= argc || !ParseInt(argv[i + 1], &workstation)) {
        fprintf(stderr, "csi-standin: %s needs a number\n", a.c_str());
        PrintUsage();
        return 2;
      }
      ++i;
    } else if (a == "--no-input") {
      readInput = false;
    } else if (a == "--count-revertives") {
      countRevertives = true;
    } else if (a == "--hang-on") {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], &hangOn)) {
        fprintf(stderr, "csi-standin: %s needs a message number\n", a.c_str());
        PrintUsage();
        return 2;
      }
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      // No command begins with a dash: this is an option mistyped.
      fprintf(stderr, "csi-standin: unknown option %s\n", a.c_str());
      PrintUsage();
      return 2;
    } else {
      // A lone "-" also lands here, because the dash test needs more than one character.
      pending.push_back(a);
    }
  }

  // Prepare must run before the window is created. When it fails, it has already written the
  // reason on standard error.
  if (!standinos::Prepare()) return 1;
  cstandin standin(workstation, stdout);
  standin.SetHangOn(hangOn);
  standin.SetCountRevertives(countRevertives);
  if (!standin.Create()) {
    standinos::ReportNoWindow();
    return 1;
  }
  // This line appears only after Create has succeeded, so a reader of standard output knows the
  // window exists once it sees it.
  standin.Print("ready window=%u workstation=%d", cstandin::HandleNumber(standin.GetWindow()),
                workstation);
  // Run's return value is the exit status.
  return standinos::Run(standin, readInput, pending);
}
