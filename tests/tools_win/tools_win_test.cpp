// The two tools as Windows programs (the cross build runs this under Wine):
// mixer-sim serving a script from standard input and playing a capture file
// over WinSock, and
// csi-standin answering a driver's announce broadcast, direct and wrapped
// messages with real window messages, and sending the commands it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bncs/ccopydata.h"
#include "bncs/ccsilink.h"
#include "mixer/kahunamessages.h"
#include "platform/window.h"

#ifndef TOOLS_DIR
#error "TOOLS_DIR must name the tools' folder relative to this test's"
#endif

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::chrono::steady_clock Clock;
const int kLimitMs = 20000;

std::string ToolPath(const char* name) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  path.erase(path.find_last_of("\\/") + 1);
  return path + TOOLS_DIR + "\\" + name;
}

// Runs this thread's window messages (sent ones included) for at most ms.
void Pump(int ms) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)ms, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A tool with its standard input and output on pipes. A thread collects the
// output lines, so that the test's thread serves its windows while it waits.
class Tool {
 public:
  Tool(const char* program, const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &input_, &inherit, 0) ||
        !CreatePipe(&output_, &childOut, &inherit, 0))
      return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = "\"" + ToolPath(program) + "\" " + arguments;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_))
      reader_ = std::thread([this] { ReadLoop(); });
    CloseHandle(childIn);
    CloseHandle(childOut);
  }
  ~Tool() {
    if (pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(pi_.hProcess, 99);
    CloseInput();
    if (reader_.joinable()) reader_.join();
    CloseHandle(output_);
    if (pi_.hProcess) CloseHandle(pi_.hProcess);
    if (pi_.hThread) CloseHandle(pi_.hThread);
  }

  bool Started() const { return pi_.hProcess != nullptr; }
  void Send(const std::string& text) {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(input_, text.data(), (DWORD)text.size(), &n, nullptr));
    ASSERT_EQ(n, text.size());
  }
  void CloseInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
  }
  // The first line from `from` on that contains `needle`, or "" after the
  // time limit. Serves this thread's windows meanwhile.
  std::string WaitLine(const std::string& needle, size_t from = 0) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kLimitMs);
    do {
      {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = from; i < lines_.size(); ++i)
          if (lines_[i].find(needle) != std::string::npos) return lines_[i];
      }
      Pump(10);
    } while (Clock::now() < end);
    ADD_FAILURE() << "no line with \"" << needle << "\" in:\n" << Text();
    return "";
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const std::string& l : lines_) all += l + "\n";
    return all;
  }
  // Exit code, or -1 when the tool still runs at the time limit.
  int WaitExit() {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kLimitMs);
    while (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      if (Clock::now() >= end) return -1;
      Pump(10);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return (int)code;
  }

 private:
  void ReadLoop() {
    std::string partial;
    char buffer[1024];
    DWORD n = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      partial.append(buffer, n);
      size_t nl;
      while ((nl = partial.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(partial.substr(0, nl));
        partial.erase(0, nl + 1);
      }
    }
  }

  PROCESS_INFORMATION pi_ = {};
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::thread reader_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

unsigned Number(HWND hwnd) { return (unsigned)(uintptr_t)hwnd; }

// The stand-in's way of showing a 16-bit parameter.
std::string ParamText(unsigned p) {
  return "param=" + std::to_string(p & 0x7FFF) + ((p & 0x8000) ? " bit15" : "");
}

// The driver's side: a hidden top-level window that records what the
// stand-in sends it.
class DriverWindow {
 public:
  DriverWindow() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = &DriverWindow::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "tools_win_driver";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPEDWINDOW, 0, 0,
                              100, 100, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, (LONG_PTR)this);
    wire_.SetWindow(window_);
  }
  ~DriverWindow() { DestroyWindow(window_); }

  HWND window_ = nullptr;
  ccopydataendpoint wire_;
  int answers_ = 0;
  HWND answerWindow_ = nullptr;
  LPARAM answerWorkstation_ = 0;
  std::vector<std::string> commands_;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DriverWindow* self = (DriverWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_COPYDATA:
        self->wire_.Receive((HWND)wParam, (const COPYDATASTRUCT*)lParam);
        return 1;
      case CSI_MSG_ANSWER:
        ++self->answers_;
        self->answerWindow_ = (HWND)wParam;
        self->answerWorkstation_ = lParam;
        return 0;
      case CSI_MSG_INCOMING:
        if (self->wire_.IsUnwrappedText(lParam)) self->commands_.push_back((const char*)lParam);
        return 1;
      default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
  }
};

Bytes Stb(int cls, int super, int source, bool on) {
  unsigned char m[kahuna::MAX_LENGTH];
  return Bytes(m, m + kahuna::BuildStb(m, cls, super, source, on));
}

}  // namespace

TEST(StandinWindows, AnswersTheAnnounceAndWrappedMessagesAndSendsItsInput) {
  Tool standin("csi-standin.exe", "-w 42");
  ASSERT_TRUE(standin.Started()) << ToolPath("csi-standin.exe");
  const std::string ready = standin.WaitLine("ready window=");
  ASSERT_FALSE(ready.empty());
  const unsigned standinNumber = std::stoul(ready.substr(strlen("ready window=")));
  EXPECT_NE(ready.find(" workstation=42"), std::string::npos) << ready;

  // The stand-in holds a registered number of its own from its start, so a
  // name registered now cannot get the announce's number.
  const std::string name = "tools_win_test " + std::to_string(GetCurrentProcessId());
  EXPECT_NE(RegisterWindowMessageA(name.c_str()), (UINT)CSI_MSG_ANNOUNCE);

  // The announce goes to every top-level window; the stand-in answers
  // during it with its window and workstation.
  DriverWindow driver;
  ASSERT_NE(driver.window_, nullptr);
  const unsigned own = Number(driver.window_);
  SendMessageA(HWND_BROADCAST, CSI_MSG_ANNOUNCE, (WPARAM)driver.window_, 0);
  ASSERT_EQ(driver.answers_, 1) << "no answer to the announce";
  EXPECT_EQ(Number(driver.answerWindow_), standinNumber);
  EXPECT_EQ(driver.answerWorkstation_, 42);
  standin.WaitLine("49153 param=" + std::to_string(own) + " lparam=0");

  // A wrapped number and its reply; a direct registration.
  const HWND target = driver.answerWindow_;
  const uint32_t replies = driver.wire_.ReplyCount();
  EXPECT_EQ(driver.wire_.Send(target, CSI_MSG_STATUS, (int)(own & 0xFFFF), 4, 0,
                              COPYDATA_NUMBER),
            1);
  EXPECT_EQ(driver.wire_.ReplyCount(), replies + 1);
  standin.WaitLine("2034 " + ParamText(own & 0xFFFF) + " number=4");
  EXPECT_EQ(SendMessageA(target, CSI_MSG_REGISTER, (WPARAM)driver.window_, 7 | CSI_BIT15), 1);
  standin.WaitLine("2184 param=" + std::to_string(own) + " device=7 bit15");

  // A command line read by the stand-in's input thread goes out from its
  // window's thread, wrapped, and comes back answered.
  standin.Send("IP 7 1 2 42\r\n");
  standin.WaitLine("sent 2189 result=1");
  ASSERT_EQ(driver.commands_.size(), 1u);
  EXPECT_EQ(driver.commands_[0], "IP 7 1 2 42");

  standin.CloseInput();
  EXPECT_EQ(standin.WaitExit(), 0) << "the stand-in ends at the end of its input";
}

TEST(StandinWindows, ACloseRequestEndsIt) {
  Tool standin("csi-standin.exe", "--no-input");
  const std::string ready = standin.WaitLine("ready window=");
  ASSERT_FALSE(ready.empty());
  const HWND window = (HWND)(uintptr_t)std::stoul(ready.substr(strlen("ready window=")));
  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(standin.WaitExit(), 0);
}

TEST(MixerSimWindows, ServesAScriptFromStandardInputOverWinSock) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  Tool sim("mixer-sim.exe", "--port 0 --local --script -");
  const std::string listening = sim.WaitLine("listening on port ");
  ASSERT_FALSE(listening.empty());
  EXPECT_NE(listening.find("(127.0.0.1 only)"), std::string::npos) << listening;
  const int port = atoi(listening.c_str() + strlen("listening on port "));

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((u_short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, (sockaddr*)&addr, sizeof addr), 0);
  DWORD limit = kLimitMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&limit, sizeof limit);
  sim.WaitLine("client connected 127.0.0.1:");

  // Line ends as typed on Windows, and a last line without one.
  sim.Send("wait-client\r\nstb class=1 source=4 on\r\nhex 55 aa\nclose");
  sim.CloseInput();
  Bytes got;
  char buffer[256];
  int n;
  while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) got.insert(got.end(), buffer, buffer + n);
  closesocket(s);
  Bytes expected = Stb(1, 0, 4, true);
  expected.push_back(0x55);
  expected.push_back(0xAA);
  EXPECT_EQ(got, expected);
  sim.WaitLine("client gone 127.0.0.1:");
  EXPECT_EQ(sim.WaitExit(), 0);
  WSACleanup();
}

// A capture is binary: bytes that a text-mode read would turn or stop at
// (CR LF, Ctrl+Z) reach the client as they are in the file.
TEST(MixerSimWindows, PlaysACaptureFileByteForByte) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  Bytes file = {0x0D, 0x0A, 0x1A, 0x00};
  for (int source : {4, 13, 26, 10}) {
    const Bytes m = Stb(1, 0, source, true);  // sources 13 and 10: CR and LF inside
    file.insert(file.end(), m.begin(), m.end());
  }
  file.push_back(0x1A);
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path =
      std::string(folder) + "zv-capture-" + std::to_string(GetCurrentProcessId()) + ".dat";
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  fwrite(file.data(), 1, file.size(), out);
  fclose(out);

  Tool sim("mixer-sim.exe", "--port 0 --local --rate 0 --play \"" + path + "\"");
  const std::string listening = sim.WaitLine("listening on port ");
  ASSERT_FALSE(listening.empty());
  const std::string playing = sim.WaitLine("playing ");
  EXPECT_NE(playing.find(": " + std::to_string(file.size()) +
                         " bytes, 4 messages, 5 bytes outside messages"),
            std::string::npos)
      << playing;
  const int port = atoi(listening.c_str() + strlen("listening on port "));

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((u_short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, (sockaddr*)&addr, sizeof addr), 0);
  DWORD limit = kLimitMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&limit, sizeof limit);
  Bytes got;
  char buffer[256];
  int n;
  while (got.size() < file.size() && (n = recv(s, buffer, sizeof buffer, 0)) > 0)
    got.insert(got.end(), buffer, buffer + n);
  EXPECT_EQ(got, file);
  sim.WaitLine("client served 127.0.0.1:");
  closesocket(s);
  sim.WaitLine("client gone 127.0.0.1:");
  DeleteFileA(path.c_str());
  WSACleanup();
}
