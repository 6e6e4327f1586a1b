// Frames of the bus between processes, all integers little-endian:
//   u32 length (bytes that follow, at most 65536), u32 kind (1 send, 2 result),
//   kind 1: u32 target, u32 message, u64 wParam, i64 lParam, u64 dwData,
//           u32 cbData, cbData bytes of data (WM_COPYDATA only);
//   kind 2: i64 result.
// Internal to platform/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace port {
namespace detail {

enum {
  BUS_MAX_LENGTH = 65536,
  BUS_KIND_SEND = 1,
  BUS_KIND_RESULT = 2,
  BUS_SEND_FIXED = 40,  // length of a kind-1 frame without its data
  BUS_RESULT_LENGTH = 12,
  BUS_MAX_DATA = BUS_MAX_LENGTH - BUS_SEND_FIXED,
};

struct BusSendFrame {
  uint32_t target;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint64_t dwData;
  std::vector<unsigned char> data;
};

// What the start of a receive buffer holds.
enum BusParse { BUS_INCOMPLETE, BUS_BAD, BUS_GOT_SEND, BUS_GOT_RESULT };

// Appends the encoded frame to out; false when the data is over the limit.
bool EncodeBusSend(const BusSendFrame& frame, std::vector<unsigned char>* out);
void EncodeBusResult(int64_t result, std::vector<unsigned char>* out);

// Looks at the first frame in buf[0..size). On BUS_GOT_SEND or
// BUS_GOT_RESULT, *used is the frame's size and send/result hold its content.
// BUS_BAD: over-long, too short for its kind, inconsistent or of an unknown
// kind; the connection is to be closed.
BusParse ParseBusFrame(const unsigned char* buf, size_t size, size_t* used, BusSendFrame* send,
                       int64_t* result);

}  // namespace detail
}  // namespace port
