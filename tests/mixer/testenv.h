// What the mixer tests share: the common test environment (their own
// temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME; standard error capture),
// the recorder of ccallback events, and a plain loopback client. The tests'
// sockets are the port layer's SOCKETs (descriptors on Linux), closed with
// closesocket on both systems.
#pragma once
#include "platform/winsock.h"
#include "tests/common/eventrecorder.h"
#include "tests/common/testenv.h"

// A blocking socket connected to 127.0.0.1:port, or INVALID_SOCKET when
// nobody accepts.
SOCKET ConnectTo(int port);
