// A process on the bus for the multi-process tests. It creates one window
// (title from argv[1]), prints "ready <handle>" and then obeys lines on its
// standard input, printing what happens as lines on its standard output:
//   send <hwnd> <msg> <wParam> <lParam>   -> "result <r>"
//   copy <hwnd> <dwData> <text>           -> WM_COPYDATA from its window, "result <r>"
//   broadcast <msg> <wParam> <lParam>     -> "broadcast done"
//   hang <ms>                             -> "hanging", then serves nothing for
//                                            ms milliseconds (less if a line comes)
//   quit                                  -> normal exit (the bus socket goes)
// Its window answers as a CSI client would, so that nested sends can be
// followed across processes:
//   0xC001 announce: sends 2032 (wParam = own window, lParam 7) to the window in wParam
//   2032: sends a wrapped 2034 "status" to the window in wParam, prints its result and reply
//   WM_COPYDATA with message 2984 in dwData: a reply, printed, result 1
//   other WM_COPYDATA: printed, answered by a wrapped 2984 reply carrying the
//     text in capitals, result 55
//   WM_USER+1: result wParam + lParam
//   WM_USER+2: the process ends at once (_exit) without answering
//   WM_USER+3: printed, result 2 * wParam
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/mainloop.h"
#include "platform/window.h"

namespace {

HWND g_self = 0;
std::string g_input;

void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  printf("\n");
  fflush(stdout);
}

std::string TextOf(const COPYDATASTRUCT* cds) {
  if (!cds || !cds->lpData) return std::string();
  const char* p = static_cast<const char*>(cds->lpData);
  return std::string(p, strnlen(p, cds->cbData));
}

LRESULT SendCopy(HWND to, ULONG_PTR dwData, const std::string& text) {
  char buf[513] = {};
  snprintf(buf, sizeof buf, "%s", text.c_str());
  COPYDATASTRUCT cds;
  cds.dwData = dwData;
  cds.cbData = sizeof buf;
  cds.lpData = buf;
  return SendMessageA(to, WM_COPYDATA, g_self, reinterpret_cast<LPARAM>(&cds));
}

LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case 0xC001: {
      Say("announce from %" PRIu64, static_cast<uint64_t>(wParam));
      LRESULT r = SendMessageA(static_cast<HWND>(wParam), 2032, g_self, 7);
      Say("announce answered %" PRId64, static_cast<int64_t>(r));
      return 0;
    }
    case 2032: {
      LRESULT r = SendCopy(static_cast<HWND>(wParam), (2034u << 16) | 4u, "status");
      Say("status result %" PRId64, static_cast<int64_t>(r));
      return 0;
    }
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      unsigned m = static_cast<unsigned>((cds ? cds->dwData : 0) >> 16);
      std::string text = TextOf(cds);
      if (m == 2984) {
        Say("reply %s", text.c_str());
        return 1;
      }
      Say("copydata %u %u %s", m, cds ? static_cast<unsigned>(cds->cbData) : 0u, text.c_str());
      std::string upper = text;
      for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      LRESULT r = SendCopy(static_cast<HWND>(wParam), (2984u << 16) | 55u, upper);
      Say("reply sent %" PRId64, static_cast<int64_t>(r));
      return 55;
    }
    case WM_USER + 1:
      return static_cast<LRESULT>(wParam) + lParam;
    case WM_USER + 2:
      _exit(3);
    case WM_USER + 3:
      Say("got %" PRIu64 " %" PRId64, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam));
      return static_cast<LRESULT>(wParam) * 2;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void RunCommand(const std::string& line) {
  char verb[32] = {};
  if (sscanf(line.c_str(), "%31s", verb) != 1) return;
  unsigned long long a = 0, b = 0, hwnd = 0, m = 0, w = 0;
  long long l = 0;
  if (strcmp(verb, "send") == 0 &&
      sscanf(line.c_str(), "%*s %llu %llu %llu %lld", &hwnd, &m, &w, &l) == 4) {
    LRESULT r = SendMessageA(static_cast<HWND>(hwnd), static_cast<UINT>(m), w, l);
    Say("result %" PRId64, static_cast<int64_t>(r));
  } else if (strcmp(verb, "copy") == 0) {
    char text[600] = {};
    if (sscanf(line.c_str(), "%*s %llu %llu %599s", &a, &b, text) == 3) {
      LRESULT r = SendCopy(static_cast<HWND>(a), static_cast<ULONG_PTR>(b), text);
      Say("result %" PRId64, static_cast<int64_t>(r));
    }
  } else if (strcmp(verb, "broadcast") == 0) {
    if (sscanf(line.c_str(), "%*s %llu %llu %lld", &m, &w, &l) == 3) {
      SendMessageA(HWND_BROADCAST, static_cast<UINT>(m), w, l);
      Say("broadcast done");
    }
  } else if (strcmp(verb, "hang") == 0) {
    if (sscanf(line.c_str(), "%*s %lld", &l) == 1) {
      Say("hanging");
      pollfd p = {0, POLLIN, 0};
      poll(&p, 1, static_cast<int>(l));
    }
  } else if (strcmp(verb, "quit") == 0) {
    exit(0);
  }
}

void OnInput(int fd, int) {
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) exit(0);
  g_input.append(buf, static_cast<size_t>(n));
  size_t pos;
  while ((pos = g_input.find('\n')) != std::string::npos) {
    std::string line = g_input.substr(0, pos);
    g_input.erase(0, pos + 1);
    RunCommand(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "bushelper";
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HelperProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = "bushelper";
  RegisterClassA(&wc);
  g_self = CreateWindowExA(0, "bushelper", title, 0, 0, 0, 483, 162, 0, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (!g_self) {
    Say("no window");
    return 1;
  }
  Say("ready %u", static_cast<unsigned>(g_self));
  port::GetMainLoop().Watch(0, port::WATCH_READ, OnInput);
  port::GetPlainLoop().Run();
  return 0;
}
