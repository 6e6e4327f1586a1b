/*
 * Opens a blocking TCP connection to a loopback port, closing the socket and returning
 * INVALID_SOCKET if connect fails.
 */
#include "tests/mixer/testenv.h"

#include <cstdint>

SOCKET ConnectTo(int port) {
  SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    closesocket(fd);
    return INVALID_SOCKET;
  }
  return fd;
}
