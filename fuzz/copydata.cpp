// Wrapped WM_COPYDATA messages arriving at the CSI link: the unwrapping of
// both forms, the link's handling of the unwrapped message, and for command
// texts the command handling behind it (fuzz/fuzzlink.h).
//
// Input: message number (2 bytes, little-endian), parameter (2 bytes), a
// shape byte, then the data. Shape (low two bits): 0 the number form (16
// bytes of the data, zero-padded), 1 the data as it is (any size, the way a
// peer may send it), 2 a claimed size with no data, 3 the text form (the
// data in a 513-byte block). Bit 2 sends the structure to the messenger
// window of the link instead of the link window; bit 3 sends a reply (2984)
// instead.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bncs/ccopydata.h"
#include "fuzz/fuzzenv.h"
#include "fuzz/fuzzlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  int message = data[0] | data[1] << 8;
  const int param = data[2] | data[3] << 8;
  const uint8_t shape = data[4];
  std::vector<unsigned char> bytes(data + 5, data + size);
  if (shape & 0x08) message = MSG_COPYDATA_REPLY;

  COPYDATASTRUCT cds;
  cds.dwData = (static_cast<ULONG_PTR>(message) << 16) | static_cast<ULONG_PTR>(param);
  switch (shape & 0x03) {
    case 0:
      bytes.resize(COPYDATA_NUMBER);
      cds.cbData = COPYDATA_NUMBER;
      break;
    case 1:
      cds.cbData = static_cast<DWORD>(bytes.size());
      break;
    case 2:
      cds.cbData = static_cast<DWORD>(bytes.size());
      bytes.clear();
      break;
    default:
      bytes.resize(COPYDATA_TEXT);
      cds.cbData = COPYDATA_TEXT;
      break;
  }
  cds.lpData = bytes.empty() ? nullptr : bytes.data();

  FuzzLink link;
  const uint32_t repliesBefore = link.PeerEndpoint().ReplyCount();
  if (shape & 0x04) {
    HWND messenger = FindWindowA("cd_csilink", nullptr);
    SendMessageA(messenger, WM_COPYDATA, link.PeerWindow(), reinterpret_cast<LPARAM>(&cds));
  } else {
    link.Send(WM_COPYDATA, link.PeerWindow(), reinterpret_cast<LPARAM>(&cds));
  }
  // Every wrapped message but a reply is answered, whatever it carried; and
  // no text is taken for an unwrapped one once its delivery is over.
  if (message != MSG_COPYDATA_REPLY && link.PeerEndpoint().ReplyCount() == repliesBefore) abort();
  if (link.LinkEndpoint().IsUnwrappedText(reinterpret_cast<LPARAM>(bytes.data()))) abort();
  return 0;
}
