/*
 * Encodes and decodes the little-endian frames of the process bus. A send frame carries a target,
 * a message, three 64-bit parameters and an optional byte payload; a result frame carries one
 * signed 64-bit value. The encoders append to the caller's byte vector. ParseBusFrame looks at the
 * start of a receive buffer and reports one of three things: it needs more bytes, the frame is
 * bad, or a whole frame is there. For a whole frame it also gives the frame's size, so the caller
 * can drop those bytes and parse again.
 */
#include "platform/busframe.h"

namespace port {
namespace detail {
namespace {

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<unsigned char>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put64(std::vector<unsigned char>* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Reads four bytes at p; the caller must have checked that they are in the buffer.
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const unsigned char* p) {
  // The low word comes first, matching Put64.
  return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

}  // namespace

bool EncodeBusSend(const BusSendFrame& frame, std::vector<unsigned char>* out) {
  // This limit keeps the length field within BUS_MAX_LENGTH, so ParseBusFrame will accept the
  // frame.
  if (frame.data.size() > BUS_MAX_DATA) return false;
  // For example, 10 data bytes give a length of 50 and a frame of 54 bytes, because the length
  // excludes its own four bytes.
  uint32_t length = BUS_SEND_FIXED + static_cast<uint32_t>(frame.data.size());
  out->reserve(out->size() + 4 + length);
  Put32(out, length);
  Put32(out, BUS_KIND_SEND);
  Put32(out, frame.target);
  Put32(out, frame.message);
  Put64(out, frame.wParam);
  Put64(out, static_cast<uint64_t>(frame.lParam));
  Put64(out, frame.dwData);
  Put32(out, static_cast<uint32_t>(frame.data.size()));
  out->insert(out->end(), frame.data.begin(), frame.data.end());
  return true;
}

void EncodeBusResult(int64_t result, std::vector<unsigned char>* out) {
  Put32(out, BUS_RESULT_LENGTH);
  Put32(out, BUS_KIND_RESULT);
  Put64(out, static_cast<uint64_t>(result));
}

BusParse ParseBusFrame(const unsigned char* buf, size_t size, size_t* used, BusSendFrame* send,
                       int64_t* result) {
  if (size < 4) return BUS_INCOMPLETE;
  uint32_t length = Get32(buf);
  // A length under 4 could not even hold the kind field.
  if (length > BUS_MAX_LENGTH || length < 4) return BUS_BAD;
  // The kind is judged as soon as it is there, so that a stranger's bytes
  // are turned away without waiting for the rest of a frame.
  if (size < 8) return BUS_INCOMPLETE;
  uint32_t kind = Get32(buf + 4);
  if (kind == BUS_KIND_RESULT) {
    // 12 is the kind (4 bytes) plus the result (8 bytes).
    if (length != BUS_RESULT_LENGTH) return BUS_BAD;
  } else if (kind == BUS_KIND_SEND) {
    if (length < BUS_SEND_FIXED) return BUS_BAD;
  } else {
    return BUS_BAD;
  }
  // All checks on the header come before this wait, so a bad header is reported without buffering
  // up to 64 KiB first.
  if (size < 4 + static_cast<size_t>(length)) return BUS_INCOMPLETE;
  *used = 4 + static_cast<size_t>(length);
  if (kind == BUS_KIND_RESULT) {
    if (result) *result = static_cast<int64_t>(Get64(buf + 8));
    return BUS_GOT_RESULT;
  }
  // The count sits at offset 40: length, kind, target and message are 4 bytes each, then wParam,
  // lParam and dwData are 8 each. The data follows at 44.
  uint32_t cbData = Get32(buf + 40);
  // Because the count must match the length, the data range 44..4+length stays inside the checked
  // buffer. For example, length 50 requires cbData 10.
  if (cbData != length - BUS_SEND_FIXED) return BUS_BAD;
  if (send) {
    send->target = Get32(buf + 8);
    send->message = Get32(buf + 12);
    send->wParam = Get64(buf + 16);
    send->lParam = static_cast<int64_t>(Get64(buf + 24));
    send->dwData = Get64(buf + 32);
    send->data.assign(buf + 44, buf + 44 + cbData);
  }
  return BUS_GOT_SEND;
}

}  // namespace detail
}  // namespace port
