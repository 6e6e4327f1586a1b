// The bytes another process writes on a bus connection: the frame reader,
// and every frame it accepts delivered to the CSI link as the bus delivers
// it (fuzz/fuzzlink.h), so that wrapped messages run through the unwrapping
// and command texts through the command handling.
//
// Input: the bytes of the connection. Frames are read one after another,
// as a connection is served: the first incomplete frame ends the input, a
// bad frame or a result nobody asked for closes the connection.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzzenv.h"
#include "fuzz/fuzzlink.h"
#include "platform/busframe.h"
#include "platform/window.h"

namespace {

using port::detail::BusSendFrame;

// The delivery of one frame to a window of this process, as the bus does it:
// WM_COPYDATA gets its structure back, with a NUL after the data; WM_CREATE
// from another process is never taken. Every frame goes to the link window,
// whatever window it names.
void Deliver(FuzzLink* link, const BusSendFrame& frame) {
  if (frame.message == WM_CREATE) return;
  if (frame.message != WM_COPYDATA) {
    link->Send(frame.message, static_cast<WPARAM>(frame.wParam), static_cast<LPARAM>(frame.lParam));
    return;
  }
  std::vector<unsigned char> copy(frame.data);
  copy.push_back(0);
  COPYDATASTRUCT cds;
  cds.dwData = static_cast<ULONG_PTR>(frame.dwData);
  cds.cbData = static_cast<DWORD>(frame.data.size());
  cds.lpData = copy.data();
  link->Send(WM_COPYDATA, static_cast<WPARAM>(frame.wParam), reinterpret_cast<LPARAM>(&cds));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLink link;
  size_t offset = 0;
  for (;;) {
    size_t used = 0;
    BusSendFrame frame;
    int64_t result = 0;
    port::detail::BusParse r =
        port::detail::ParseBusFrame(data + offset, size - offset, &used, &frame, &result);
    if (r != port::detail::BUS_GOT_SEND) break;
    if (used < port::detail::BUS_SEND_FIXED + 4 || used > size - offset) abort();
    if (frame.data.size() != used - port::detail::BUS_SEND_FIXED - 4) abort();
    offset += used;
    Deliver(&link, frame);
  }
  return 0;
}
