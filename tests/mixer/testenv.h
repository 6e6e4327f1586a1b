// What the mixer tests share: the common test environment (their own
// temporary ZELVANOR_PREFIX, ZELVANOR_BUS and HOME; standard error capture),
// the recorder of ccallback events, and a plain loopback client.
#pragma once
#include "tests/common/eventrecorder.h"
#include "tests/common/testenv.h"

// A blocking socket connected to 127.0.0.1:port, or -1 when nobody accepts.
int ConnectTo(int port);
