// Socket notifications against loopback sockets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <vector>

#include "platform/mainloop.h"
#include "platform/window.h"
#include "platform/winsock.h"
#include "tests/platform_bus/testenv.h"

namespace {

// NotifyProc handles only this message id and passes every other message to DefWindowProcA.
const UINT kNotify = WM_USER + 0x101;

// One delivered notification: the socket comes from wParam, while the event and error are split
// out of lParam by WSAGETSELECTEVENT and WSAGETSELECTERROR.
struct Note {
  SOCKET s;
  int event;
  int error;
};
// SetUp clears this, and so do tests that count notes per phase; Count and Find search it.
std::vector<Note> g_notes;
// What the window does with a read notification: bytes taken per message
// (0: everything).
int g_readChunk = 0;
// Bytes that NotifyProc has read on FD_READ, in arrival order, from any socket.
std::vector<char> g_received;
// When set, each FD_ACCEPT accepts exactly one connection into g_accepted; the test that sets it
// turns it off and closes those sockets itself.
bool g_acceptOnNotify = false;
std::vector<SOCKET> g_accepted;

// Records every notification, then reacts as a transport would: one accept per FD_ACCEPT, one recv
// per FD_READ. Reading only want bytes leaves the rest waiting, and that is how the renewal tests
// see FD_READ come again.
LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotify) return DefWindowProcA(hwnd, msg, wParam, lParam);
  SOCKET s = static_cast<SOCKET>(wParam);
  g_notes.push_back(Note{s, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
  if (WSAGETSELECTEVENT(lParam) == FD_ACCEPT && g_acceptOnNotify) {
    SOCKET a = accept(s, nullptr, nullptr);
    // A failed accept is skipped, so g_accepted holds only sockets to close later.
    if (a >= 0) g_accepted.push_back(a);
  }
  if (WSAGETSELECTEVENT(lParam) == FD_READ) {
    char buf[256];
    // With g_readChunk 0 the whole 256-byte buffer is offered; with 1, a message takes a single
    // byte, so "abcd" needs four FD_READ notes.
    size_t want = g_readChunk ? static_cast<size_t>(g_readChunk) : sizeof buf;
    ssize_t n = recv(s, buf, want, 0);
    // A zero or negative result (closed or would block) adds nothing.
    if (n > 0) g_received.insert(g_received.end(), buf, buf + n);
  }
  return 0;
}

class AsyncSelect : public ::testing::Test {
 protected:
  // Every test gets WinSock 1.1, one window of class as_notify with one LONG_PTR of extra bytes,
  // and cleared notes, received bytes and read size.
  void SetUp() override {
    WSADATA data;
    // Asks for version 1.1 and expects exactly that version back.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    EXPECT_EQ(MAKEWORD(1, 1), data.wVersion);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = NotifyProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "as_notify";
    ASSERT_NE(0, RegisterClassA(&wc));
    hwnd_ = CreateWindowExA(0, "as_notify", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(0u, hwnd_);
    g_notes.clear();
    g_received.clear();
    g_readChunk = 0;
  }
  // The window goes before WSACleanup, while sockets that still point at it can be torn down.
  void TearDown() override {
    DestroyWindow(hwnd_);
    WSACleanup();
  }

  // Drives the plain loop until done is true or 10 seconds pass; a false result means a timeout,
  // which callers assert against.
  static bool Run(const std::function<bool()>& done) {
    return port::GetPlainLoop().RunUntil(done, 10000);
  }
  static int Count(SOCKET s, int event) {
    int n = 0;
    for (const Note& note : g_notes)
      if (note.s == s && note.event == event) ++n;
    return n;
  }
  // Returns the first matching note or nullptr, so a test can both wait for a note and read its
  // error.
  static const Note* Find(SOCKET s, int event) {
    for (const Note& note : g_notes)
      if (note.s == s && note.event == event) return &note;
    return nullptr;
  }
  // A listening socket on 127.0.0.1 and its port.
  static SOCKET Listener(int* port) {
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind picks a free port; getsockname then reads back which one.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l, 5);
    socklen_t len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return l;
  }
  // Starts a notified connect as the TCP transport does it.
  SOCKET StartConnect(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // Registering FD_CONNECT before connect makes the connect non-blocking, so it returns at once
    // and its outcome arrives as a notification.
    EXPECT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_CONNECT));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A negative result must be WSAEWOULDBLOCK; an immediate success is also accepted.
    if (r < 0) {
      EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    }
    return s;
  }

  HWND hwnd_ = 0;
};

// The port is freed by closing its listener, so the connect is refused and must give exactly one
// FD_CONNECT carrying WSAECONNREFUSED.
TEST_F(AsyncSelect, RefusedConnectGivesOneConnectNotificationWithError10061) {
  int port;
  SOCKET l = Listener(&port);
  closesocket(l);  // nobody listens there now
  SOCKET s = StartConnect(port);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) != nullptr; }));
  EXPECT_EQ(WSAECONNREFUSED, Find(s, FD_CONNECT)->error);
  // An extra 30 ms round would let a duplicate notification show up in the size check.
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(1u, g_notes.size());
  closesocket(s);
}

// Follows one connection through FD_CONNECT and FD_ACCEPT, a single FD_WRITE, data reads and a
// final FD_CLOSE, and checks that each event comes exactly once.
TEST_F(AsyncSelect, ConnectWriteReadAndCloseInWinSockOrder) {
  int port;
  SOCKET l = Listener(&port);
  ASSERT_EQ(0, WSAAsyncSelect(l, hwnd_, kNotify, FD_ACCEPT));
  SOCKET s = StartConnect(port);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) && Find(l, FD_ACCEPT); }));
  EXPECT_EQ(0, Find(s, FD_CONNECT)->error);
  // The listener was only notified; the connection is taken here by hand.
  SOCKET peer = accept(l, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // The new event set replaces FD_CONNECT interest; a connected socket can take bytes at once, so
  // FD_WRITE follows immediately.
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_READ | FD_WRITE | FD_CLOSE));
  ASSERT_TRUE(Run([&] { return Find(s, FD_WRITE) != nullptr; }));

  ASSERT_EQ(5, send(peer, "hello", 5, 0));
  ASSERT_TRUE(Run([&] { return g_received.size() >= 5; }));
  EXPECT_EQ("hello", std::string(g_received.begin(), g_received.end()));

  // Data that arrives just before the close is read first; FD_CLOSE once.
  ASSERT_EQ(3, send(peer, "end", 3, 0));
  // A plain close is a graceful shutdown, which is why FD_CLOSE carries error 0.
  close(peer);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CLOSE) != nullptr; }));
  EXPECT_EQ("helloend", std::string(g_received.begin(), g_received.end()));
  EXPECT_EQ(0, Find(s, FD_CLOSE)->error);
  // One more round gives any repeated notification a chance before the counts are checked.
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(1, Count(s, FD_CLOSE));
  EXPECT_EQ(1, Count(s, FD_WRITE));
  EXPECT_EQ(1, Count(s, FD_CONNECT));
  closesocket(s);
  closesocket(l);
}

// Sets a one-byte read size so each notification leaves bytes behind: four bytes must bring
// exactly four FD_READ notes and then no more.
TEST_F(AsyncSelect, ReadIsRenewedWhileDataWaitsSoOneBytePerMessageWorks) {
  int port;
  SOCKET l = Listener(&port);
  SOCKET s = StartConnect(port);
  // The listener is not watched here; accept takes the queued connection directly.
  SOCKET peer = accept(l, nullptr, nullptr);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) != nullptr; }));
  // Set before FD_READ interest so that even the first notification reads only one byte.
  g_readChunk = 1;
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_READ | FD_CLOSE));
  ASSERT_EQ(4, send(peer, "abcd", 4, 0));
  ASSERT_TRUE(Run([&] { return g_received.size() >= 4; }));
  EXPECT_EQ(4, Count(s, FD_READ));
  EXPECT_EQ("abcd", std::string(g_received.begin(), g_received.end()));
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(4, Count(s, FD_READ));  // nothing waits: no further notification

  // Without FD_READ interest waiting data gives nothing; asking again does.
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_CLOSE));
  ASSERT_EQ(1, send(peer, "e", 1, 0));
  // Expected to time out after 100 ms, since the new byte stays unread without FD_READ interest.
  EXPECT_FALSE(port::GetPlainLoop().RunUntil([] { return g_received.size() > 4; }, 100));
  // Asking again while the byte waits brings FD_READ without any new data.
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_READ | FD_CLOSE));
  ASSERT_TRUE(Run([&] { return g_received.size() == 5; }));

  // Events 0 stops the notifications.
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, 0));
  ASSERT_EQ(1, send(peer, "z", 1, 0));
  // The byte z is never read, so received stays at five bytes.
  EXPECT_FALSE(port::GetPlainLoop().RunUntil([] { return g_received.size() > 5; }, 100));
  close(peer);
  closesocket(s);
  closesocket(l);
}

// Both connections are queued before the listener is watched: registering gives one FD_ACCEPT, and
// accepting renews it once for the second client, so exactly two.
TEST_F(AsyncSelect, AcceptIsRenewedWhileClientsWait) {
  int port;
  SOCKET l = Listener(&port);
  SOCKET c1 = StartConnect(port);
  SOCKET c2 = StartConnect(port);
  // The backlog of 5 lets both handshakes finish without any accept, so both FD_CONNECTs arrive.
  ASSERT_TRUE(Run([&] { return Find(c1, FD_CONNECT) && Find(c2, FD_CONNECT); }));
  // Both clients wait before the listener is watched; the window accepts one
  // per notification, as the TCP transport does.
  g_acceptOnNotify = true;
  ASSERT_EQ(0, WSAAsyncSelect(l, hwnd_, kNotify, FD_ACCEPT));
  ASSERT_TRUE(Run([&] { return g_accepted.size() == 2; }));
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(2, Count(l, FD_ACCEPT));
  g_acceptOnNotify = false;
  // The accepted sockets live in globals that outlive the test, so they are closed and the list is
  // emptied here.
  for (SOCKET a : g_accepted) closesocket(a);
  g_accepted.clear();
  closesocket(c1);
  closesocket(c2);
  closesocket(l);
}

// A peer that closes with SO_LINGER set to zero resets the connection, and FD_CLOSE must carry
// WSAECONNRESET; then a notification queued for a socket must vanish when that socket is closed.
TEST_F(AsyncSelect, ResetByPeerGivesCloseWithError10054AndClosesocketDropsQueuedNotes) {
  int port;
  SOCKET l = Listener(&port);
  SOCKET s = StartConnect(port);
  SOCKET peer = accept(l, nullptr, nullptr);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) != nullptr; }));
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_CLOSE));
  linger lg = {1, 0};  // close with a reset
  // A linger time of zero makes the following close send a reset instead of a graceful shutdown.
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(peer);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CLOSE) != nullptr; }));
  EXPECT_EQ(WSAECONNRESET, Find(s, FD_CLOSE)->error);
  closesocket(s);

  // A notification still queued when its socket is closed is not delivered.
  SOCKET t = StartConnect(port);
  SOCKET peer2 = accept(l, nullptr, nullptr);
  ASSERT_TRUE(Run([&] { return Find(t, FD_CONNECT) != nullptr; }));
  ASSERT_EQ(0, WSAAsyncSelect(t, hwnd_, kNotify, FD_WRITE));
  // The write notification is queued on the next loop round; close before
  // the round after it dispatches.
  port::GetPlainLoop().RunOnce(0);
  closesocket(t);
  // Two further rounds give any note still queued for t every chance to be dispatched.
  port::GetPlainLoop().RunOnce(30);
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(0, Count(t, FD_WRITE));
  close(peer2);
  closesocket(l);
}

// Notifications stopped (events 0) while the peer goes: asking again reports
// the loss as WinSock does, after the bytes of a close, at once for a reset,
// and again on every later request.
TEST_F(AsyncSelect, AConnectionLostWhileNotWatchedIsReportedWhenAskedAgain) {
  // reset picks a reset instead of a graceful close, data sends four bytes first, and error is the
  // FD_CLOSE error that is expected.
  const struct Case {
    const char* name;
    bool reset;
    bool data;
    int error;
  } cases[] = {
      {"close", false, false, 0},
      {"close after bytes", false, true, 0},
      {"reset", true, false, WSAECONNRESET},
      {"reset after bytes", true, true, WSAECONNRESET},
  };
  int port;
  SOCKET l = Listener(&port);
  // One listener serves all the cases; notes and received bytes are cleared so the counts belong
  // to this case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_notes.clear();
    g_received.clear();
    SOCKET s = StartConnect(port);
    SOCKET peer = accept(l, nullptr, nullptr);
    ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) != nullptr; }));
    const long events = FD_READ | FD_WRITE | FD_CLOSE;
    ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, events));
    ASSERT_TRUE(Run([&] { return Find(s, FD_WRITE) != nullptr; }));
    // Message 0 with events 0 stops notifications before the peer goes away.
    ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, 0, 0));
    if (c.data) {
      ASSERT_EQ(4, send(peer, "last", 4, 0));
    }
    if (c.reset) {
      linger lg = {1, 0};
      setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    close(peer);
    // Only the FD_CONNECT and FD_WRITE notes from before may exist, so a third note within 100 ms
    // would be a lost-while-unwatched report that came too early.
    EXPECT_FALSE(port::GetPlainLoop().RunUntil([&] { return g_notes.size() > 2; }, 100));

    g_notes.clear();
    ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, events));
    ASSERT_TRUE(Run([&] { return Find(s, FD_CLOSE) != nullptr; }));
    // The extra round lets a duplicate FD_CLOSE reach Count before it is checked.
    port::GetPlainLoop().RunOnce(30);
    EXPECT_EQ(c.error, Find(s, FD_CLOSE)->error);
    EXPECT_EQ(1, Count(s, FD_CLOSE));
    // The bytes of a close come first; a reset drops them, and nothing can
    // be written on it any more.
    EXPECT_EQ(c.data && !c.reset ? "last" : "", std::string(g_received.begin(), g_received.end()));
    EXPECT_EQ(c.data && !c.reset ? 1 : 0, Count(s, FD_READ));
    EXPECT_EQ(c.reset ? 0 : 1, Count(s, FD_WRITE));

    g_notes.clear();
    // A third request must report the same loss and the same error again.
    ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, events));
    ASSERT_TRUE(Run([&] { return Find(s, FD_CLOSE) != nullptr; }));
    EXPECT_EQ(c.error, Find(s, FD_CLOSE)->error) << "asked again";
    closesocket(s);
  }
  closesocket(l);
}

// A send that would block (as the program learns from WSAGetLastError)
// brings FD_WRITE again once the socket takes bytes; without one, nothing.
TEST_F(AsyncSelect, WriteComesAgainAfterASendThatWouldBlock) {
  int port;
  SOCKET l = Listener(&port);
  SOCKET s = StartConnect(port);
  SOCKET peer = accept(l, nullptr, nullptr);
  ASSERT_TRUE(Run([&] { return Find(s, FD_CONNECT) != nullptr; }));
  ASSERT_EQ(0, WSAAsyncSelect(s, hwnd_, kNotify, FD_READ | FD_WRITE | FD_CLOSE));
  ASSERT_TRUE(Run([&] { return Find(s, FD_WRITE) != nullptr; }));
  // A send that succeeds does not renew FD_WRITE, so within 100 ms the count stays at 1.
  ASSERT_EQ(5, send(s, "hello", 5, 0));
  EXPECT_FALSE(port::GetPlainLoop().RunUntil([&] { return Count(s, FD_WRITE) > 1; }, 100));

  const std::string block(65536, 'b');
  // Sends 64 KiB blocks until one is refused; the socket is non-blocking since WSAAsyncSelect, so
  // the buffers fill and the last send fails with WSAEWOULDBLOCK.
  while (send(s, block.data(), block.size(), 0) > 0) {
  }
  ASSERT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  // While the buffers stay full, the refused send alone brings no FD_WRITE.
  EXPECT_FALSE(port::GetPlainLoop().RunUntil([&] { return Count(s, FD_WRITE) > 1; }, 100));
  ASSERT_TRUE(Run([&] {
    char buf[65536];
    // MSG_DONTWAIT keeps the drain from stopping the loop; once space frees up, the second
    // FD_WRITE arrives.
    while (recv(peer, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    return Count(s, FD_WRITE) == 2;
  }));
  port::GetPlainLoop().RunOnce(30);
  EXPECT_EQ(2, Count(s, FD_WRITE));
  close(peer);
  closesocket(s);
  closesocket(l);
}

// Checks the errno to WinSock error mapping, then ioctlsocket and closesocket on a local socket
// pair.
TEST(Winsock, ErrorsMapToWinSockNumbersAndIoctlsWork) {
  EXPECT_EQ(0, WinsockErrorFromErrno(0));
  EXPECT_EQ(WSAECONNREFUSED, WinsockErrorFromErrno(ECONNREFUSED));
  EXPECT_EQ(WSAEWOULDBLOCK, WinsockErrorFromErrno(EAGAIN));
  // EINPROGRESS, which a non-blocking connect reports, maps to the same WSAEWOULDBLOCK as EAGAIN.
  EXPECT_EQ(WSAEWOULDBLOCK, WinsockErrorFromErrno(EINPROGRESS));
  EXPECT_EQ(WSAECONNRESET, WinsockErrorFromErrno(ECONNRESET));
  EXPECT_EQ(WSAETIMEDOUT, WinsockErrorFromErrno(ETIMEDOUT));
  EXPECT_EQ(WSAENETUNREACH, WinsockErrorFromErrno(ENETUNREACH));
  EXPECT_EQ(WSAEHOSTUNREACH, WinsockErrorFromErrno(EHOSTUNREACH));

  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
  unsigned long arg = 1;
  // FIONBIO with a nonzero argument must set O_NONBLOCK on the descriptor, which fcntl then shows.
  ASSERT_EQ(0, ioctlsocket(sv[0], FIONBIO, &arg));
  EXPECT_TRUE(fcntl(sv[0], F_GETFL) & O_NONBLOCK);
  char c;
  // An empty non-blocking socket fails the recv and reports WSAEWOULDBLOCK, not EAGAIN.
  EXPECT_EQ(-1, recv(sv[0], &c, 1, 0));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  ASSERT_EQ(3, write(sv[1], "abc", 3));
  // FIONREAD writes the number of waiting bytes into arg, here 3 after "abc".
  ASSERT_EQ(0, ioctlsocket(sv[0], FIONREAD, &arg));
  EXPECT_EQ(3u, arg);
  // An unknown control code fails with SOCKET_ERROR.
  EXPECT_EQ(SOCKET_ERROR, ioctlsocket(sv[0], 0x12345, &arg));
  EXPECT_EQ(0, closesocket(sv[0]));
  // A second closesocket on the same descriptor fails with WSAENOTSOCK.
  EXPECT_EQ(SOCKET_ERROR, closesocket(sv[0]));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  close(sv[1]);
}

}  // namespace
