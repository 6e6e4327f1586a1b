// The C++ layer against an independent implementation of the bus (peer.py,
// written from the description of the protocol only), in both directions and
// nested.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "tests/e2e/childprocess.h"
#include "tests/platform_bus/testenv.h"

namespace {

const int kWait = 20000;

struct Got {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::string data;
  ULONG_PTR dwData;
};
std::vector<Got> g_got;

LRESULT CALLBACK InteropProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER + 3:
      g_got.push_back(Got{msg, wParam, lParam, "", 0});
      return 3;
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      g_got.push_back(Got{msg, wParam, 0,
                          std::string(static_cast<const char*>(cds->lpData), cds->cbData),
                          cds->dwData});
      return 17;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system's own interpreter when there is one (starts fastest).
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
    if (python.empty()) {
      int status = -1;
      python = RunCommand("command -v python3 2>/dev/null", &status);
      if (status != 0 || python.empty()) GTEST_SKIP() << "python3 is not installed";
    }
    g_got.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = InteropProc;
    wc.lpszClassName = "interop";
    ASSERT_NE(0, RegisterClassA(&wc));
    self_ = CreateWindowExA(0, "interop", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(0u, self_);
    peer_.reset(new ChildProcess({python, PEER_PY}, {{"ZELVANOR_BUS", bustest::BusDir()}}));
    int line = peer_->WaitLine("ready ", kWait);
    ASSERT_GE(line, 0) << "peer.py did not start";
    py_ = static_cast<HWND>(std::stoul(peer_->Lines()[line].substr(6)));
  }
  void TearDown() override {
    if (peer_) {
      peer_->Send("quit");
      peer_->WaitExit(kWait);
    }
    if (self_) DestroyWindow(self_);
  }

  // Runs this process's loop until the peer prints the line (count times).
  bool Expect(const std::string& needle, int count = 1) {
    return WaitFor(
        [&] {
          port::GetPlainLoop().RunOnce(5);
          return peer_->CountLines(needle) >= count;
        },
        kWait);
  }

  HWND self_ = 0;
  HWND py_ = 0;
  std::unique_ptr<ChildProcess> peer_;
};

TEST_F(Interop, CppSendsToThePythonPeer) {
  EXPECT_EQ(42, SendMessageA(py_, WM_USER + 1, 40, 2));
  EXPECT_EQ(-5, SendMessageA(py_, WM_USER + 1, 5, -10));
  char text[] = "hello";
  COPYDATASTRUCT cds = {0xBEEF, sizeof text, text};
  EXPECT_EQ(6, SendMessageA(py_, WM_COPYDATA, self_, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_TRUE(peer_->WaitLine("copydata 48879 6 hello", kWait) >= 0);
  // Nested: the peer sends back to this window while this send waits.
  EXPECT_EQ(4, SendMessageA(py_, WM_USER + 6, self_, 77));
  ASSERT_EQ(1u, g_got.size());
  EXPECT_EQ(77u, g_got[0].wParam);
  // A handle the peer does not own gives 0.
  EXPECT_EQ(0, SendMessageA(py_ + 1, WM_USER + 1, 40, 2));
  // A broadcast reaches the peer's window too.
  SendMessageA(HWND_BROADCAST, WM_USER + 3, 12, 13);
  EXPECT_TRUE(peer_->WaitLine("got 12 13", kWait) >= 0);
}

TEST_F(Interop, PythonPeerSendsToCpp) {
  ASSERT_TRUE(peer_->Send("send " + std::to_string(self_) + " 1027 21 -4"));
  ASSERT_TRUE(Expect("result 3"));
  ASSERT_EQ(1u, g_got.size());
  EXPECT_EQ(21u, g_got[0].wParam);
  EXPECT_EQ(-4, g_got[0].lParam);

  ASSERT_TRUE(peer_->Send("copy " + std::to_string(self_) + " 305419896 wrapped"));
  ASSERT_TRUE(Expect("result 17"));
  ASSERT_EQ(2u, g_got.size());
  EXPECT_EQ(static_cast<UINT>(WM_COPYDATA), g_got[1].msg);
  EXPECT_EQ(std::string("wrapped\0", 8), g_got[1].data);
  EXPECT_EQ(305419896u, g_got[1].dwData);
  EXPECT_EQ(py_, g_got[1].wParam);

  ASSERT_TRUE(peer_->Send("broadcast 1027 5 6"));
  ASSERT_TRUE(Expect("broadcast done"));
  ASSERT_EQ(3u, g_got.size());
  EXPECT_EQ(5u, g_got[2].wParam);
  // Sent to a window of this process that does not exist: 0.
  ASSERT_TRUE(peer_->Send("send " + std::to_string(self_ + 100) + " 1027 1 1"));
  ASSERT_TRUE(Expect("result 0"));
  EXPECT_EQ(3u, g_got.size());
}

}  // namespace
