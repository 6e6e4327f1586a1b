// WinSock. On Windows it is the system's own (version 2.2 headers). On Linux
// this declares the WinSock calls that have no BSD counterpart; the BSD calls
// themselves (socket, bind, connect, listen, accept, recv, send, inet_addr,
// htons, gethostbyname/getaddrinfo) are used under their own names, as on
// Windows.
#pragma once
#ifdef _WIN32
#include "platform/win/winheaders.h"
// WinSock raises no SIGPIPE, so there is nothing for the flag to switch off.
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/wintypes.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAHOST_NOT_FOUND 11001

#define WSAGETSELECTEVENT(l) ((WORD)((l) & 0xffff))
#define WSAGETSELECTERROR(l) ((WORD)(((l) >> 16) & 0xffff))

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
// The last socket error of this thread as a WinSock code (mapped from errno).
int WSAGetLastError();
// errno value -> WinSock code (0 -> 0).
int WinsockErrorFromErrno(int err);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long cmd, unsigned long* arg);
// Watches the socket in the main loop and posts msg to hwnd with
// wParam = socket, lParam = event | (error << 16). Makes the socket
// non-blocking. FD_READ is renewed after the posted message is dispatched
// while data still waits; events 0 stops the watching.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events);
#endif  // _WIN32
