/*
 * Takes TSL 5.0 packets and 3.1 messages apart field by field, and takes the DLE/STX wrapping off
 * a 5.0 byte stream. ParseTsl5Packet checks the 6-byte header, then walks the display messages one
 * after another; Utf16Text, built on Little16 and AppendUtf8, turns a UTF-16LE text into UTF-8.
 * TslStreamReader keeps its state between Feed calls: the packet gathered so far, whether it is
 * inside one, and whether the last byte was a DLE. End closes the stream. Each parser gives false
 * and fills `why` at the first thing it refuses.
 */
#include "tests/tsl/tslreceiver.h"

namespace {

// The caller makes sure both bytes exist. For example, 0x34 then 0x12 gives 0x1234.
int Little16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// The number of bytes follows the range of the code point. U+00E9 becomes 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string* out, unsigned long c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE text as UTF-8; false, with why, for what a display cannot show.
bool Utf16Text(const std::string& b, std::string* text, std::string* why) {
  // Refusing an odd length first means every Little16 in the loop reads two bytes that are there.
  if (b.size() % 2 != 0) return *why = "UTF-16 text of an odd number of bytes", false;
  text->clear();
  for (size_t at = 0; at < b.size(); at += 2) {
    unsigned long c = static_cast<unsigned long>(Little16(b, at));
    if (c >= 0xDC00 && c <= 0xDFFF) return *why = "a low surrogate first", false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // When the packet ends after the high surrogate, low is 0, which fails the range check
      // below.
      const unsigned long low =
          at + 4 <= b.size() ? static_cast<unsigned long>(Little16(b, at + 2)) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return *why = "a high surrogate without its pair", false;
      // D83D DCF7 gives 0x10000 + (0x3D<<10) + 0xF7 = 0x1F4F7.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      // Steps over the low surrogate; the loop then moves on 2 more bytes.
      at += 2;
    }
    // C0 controls, DEL and the C1 range 0x80 to 0x9F are refused, and so are the same values after
    // surrogate decoding.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return *why = "a control character", false;
    AppendUtf8(text, c);
  }
  return true;
}

}  // namespace

bool ParseTsl5Packet(const std::string& b, std::vector<TslDisplay>* displays, std::string* why) {
  displays->clear();
  // The header is PBC (2 bytes), VER, FLAGS and SCREEN (2 bytes).
  if (b.size() < 6) return *why = "shorter than a header", false;
  if (b.size() > 2048) return *why = "longer than 2048 bytes", false;
  // PBC counts the bytes after itself: a 17-byte packet carries PBC 15.
  if (static_cast<size_t>(Little16(b, 0)) != b.size() - 2)
    return *why = "PBC " + std::to_string(Little16(b, 0)) + " for " +
                  std::to_string(b.size() - 2) + " bytes after it",
           false;
  if (b[2] != 0) return *why = "VER not 0", false;
  if ((b[3] & ~1) != 0) return *why = "FLAGS other than bit 0 (UTF-16) set", false;
  const bool utf16 = b[3] != 0;
  const int screen = Little16(b, 4);
  size_t at = 6;
  while (at < b.size()) {
    // Each display message needs INDEX, CONTROL and LENGTH, 2 bytes each, before its text.
    if (at + 6 > b.size()) return *why = "a display message cut short", false;
    TslDisplay d;
    d.screen = screen;
    d.index = Little16(b, at);
    d.control = Little16(b, at + 2);
    const size_t length = static_cast<size_t>(Little16(b, at + 4));
    // Bit 15 of CONTROL marks control data and bits 8 to 14 must be clear, so only the tally and
    // brightness byte is accepted.
    if (d.control & 0x8000) return *why = "control data instead of display data", false;
    if ((d.control & 0x7F00) != 0) return *why = "reserved control bits set", false;
    at += 6;
    if (at + length > b.size()) return *why = "LENGTH beyond the packet", false;
    d.utf16 = utf16;
    if (utf16) {
      if (!Utf16Text(b.substr(at, length), &d.text, why)) return false;
    } else {
      d.text = b.substr(at, length);
      for (char c : d.text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
          return *why = "text not printable ASCII", false;
    }
    at += length;
    displays->push_back(d);
  }
  // A header with no display message after it is refused.
  if (displays->empty()) return *why = "no display message", false;
  return true;
}

void TslStreamReader::Feed(const std::string& bytes) {
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    // After a DLE, STX starts a packet and DLE DLE stores one 0xFE (it falls through to the push
    // below). Any other byte is a fault and is dropped. Because dle_ outlives the call, a pair
    // split across two Feed calls still decodes.
    if (dle_) {
      dle_ = false;
      if (u == 0x02) {
        if (inPacket_)
          faults.push_back("a packet cut short after " + std::to_string(current_.size()) +
                           " bytes");
        current_.clear();
        inPacket_ = true;
        continue;
      }
      if (u != 0xFE) {
        faults.push_back("DLE followed by " + std::to_string(u));
        continue;
      }
    } else if (u == 0xFE) {
      dle_ = true;
      continue;
    }
    if (!inPacket_) {
      faults.push_back("a byte outside a packet");
      continue;
    }
    current_.push_back(c);
    // PBC says where the packet ends.
    if (current_.size() >= 2 &&
        current_.size() == static_cast<size_t>(Little16(current_, 0)) + 2) {
      packets.push_back(current_);
      current_.clear();
      inPacket_ = false;
    }
  }
}

void TslStreamReader::End() {
  // Any partial packet is dropped along with the fault.
  if (inPacket_) faults.push_back("the stream ended inside a packet");
  current_.clear();
  inPacket_ = false;
}

bool ParseTsl31(const std::string& b, Tsl31Message* m, std::string* why) {
  // Header, control, then 16 text columns.
  if (b.size() != 18) return *why = std::to_string(b.size()) + " bytes, not 18", false;
  const unsigned char header = static_cast<unsigned char>(b[0]);
  // The header is the address plus 0x80, so it runs from 0x80 to 0xFE for addresses 0 to 126.
  if (header < 0x80 || header > 0x80 + 126) return *why = "header not an address + 0x80", false;
  m->address = header - 0x80;
  m->control = static_cast<unsigned char>(b[1]);
  if (m->control & 0xC0) return *why = "control bits 6-7 set", false;
  m->text = b.substr(2);
  for (char c : m->text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      return *why = "text not printable ASCII", false;
  return true;
}
