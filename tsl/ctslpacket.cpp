/*
 * Builds the bytes of TSL UMD messages from a tally state and a UTF-8 label. The control helpers
 * give the tally bits, and Characters decodes the label into code points, which both message
 * builders use. AppendV5 then writes a 5.0 packet with ASCII or UTF-16LE text, and AppendV31
 * writes a fixed 18-byte 3.1 message. Every function is static and appends to a string the caller
 * owns. A 5.0 packet must be complete before AppendStream frames it, because PBC counts the
 * unstuffed bytes.
 */
#include "tsl/ctslpacket.h"

uint16_t ctslpacket::V5Control(bool onAir) {
  const int lamp = onAir ? LAMP_RED : LAMP_OFF;
  const int brightness = 3;
  // On air, lamp 1 gives 0x01 | 0x04 | 0x00 | 0xC0 = 0xC5. Off air gives 0xC0. Bit 15 stays clear,
  // so display data follows.
  return static_cast<uint16_t>(lamp | (lamp << 2) | (LAMP_OFF << 4) | (brightness << 6));
}

unsigned char ctslpacket::V31Control(bool onAir) {
  const int brightness = 3;
  // On air gives 0x31 and off air gives 0x30. Bits 6 and 7 stay clear.
  return static_cast<unsigned char>((onAir ? 0x01 : 0x00) | (brightness << 4));
}

std::u32string ctslpacket::Characters(const std::string& utf8) {
  std::u32string out;
  const size_t n = utf8.size();
  auto byte = [&utf8](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte, which
    // rules out overlong forms, surrogates and code points beyond U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F;
      // A second byte below 0xA0 after 0xE0 would spell a code point under U+0800 in three bytes,
      // and above 0x9F after 0xED a surrogate.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07;
      // After 0xF0, a second byte below 0x90 would fall under U+10000. After 0xF4, one above 0x8F
      // would pass U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Leads 0xC0, 0xC1, 0xF5 to 0xFF and bare continuation bytes leave length at 0, so each
    // becomes one '?'.
    bool whole = length != 0 && i + length <= n;
    for (size_t k = 1; whole && k < length; ++k) {
      const unsigned char b = byte(i + k);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) whole = false;
      // For "é", C3 A9: c starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      c = (c << 6) | (b & 0x3F);
    }
    if (!whole) {
      // Only the lead byte goes: what follows it is read again on its own.
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

char32_t ctslpacket::Showable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return '?';
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return '?';
  return c;
}

void ctslpacket::AppendLittle16(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void ctslpacket::AppendV5(std::string* out, int screen, int index, uint16_t control,
                          const std::string& utf8) {
  const std::u32string characters = Characters(utf8);
  bool ascii = true;
  // An empty text counts as ASCII. One "é" makes the whole text go as UTF-16LE, and so does any
  // character above U+FFFF.
  for (char32_t c : characters) ascii = ascii && (IsPrintableAscii(c) || Showable(c) == '?');
  std::string text;
  for (char32_t c : characters) {
    c = Showable(c);
    std::string bytes;
    if (ascii) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x10000) {
      AppendLittle16(&bytes, static_cast<int>(c));
    } else {
      // U+1F600 gives 0xF600, which splits into D83D (0xD800 + 0x3D) and DE00 (0xDC00 + 0x200).
      AppendLittle16(&bytes, static_cast<int>(0xD800 + ((c - 0x10000) >> 10)));
      AppendLittle16(&bytes, static_cast<int>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    // Cut between characters, never inside one.
    if (text.size() + bytes.size() > static_cast<size_t>(V5_MAX_TEXT)) break;
    text += bytes;
  }
  // PBC counts what follows it: VER, FLAGS and SCREEN, then the message.
  AppendLittle16(out, static_cast<int>(V5_HEADER - 2 + V5_MESSAGE_HEADER + text.size()));
  out->push_back(0);  // VER: 5.00
  out->push_back(static_cast<char>(ascii ? 0 : V5_FLAG_UTF16));  // and display messages
  AppendLittle16(out, screen);
  AppendLittle16(out, index);
  AppendLittle16(out, control);
  AppendLittle16(out, static_cast<int>(text.size()));
  *out += text;
}

void ctslpacket::AppendStream(std::string* out, const std::string& packet) {
  out->push_back(static_cast<char>(DLE));
  out->push_back(static_cast<char>(STX));
  for (char c : packet) {
    out->push_back(c);
    // The doubled DLE is not counted in PBC or LENGTH.
    if (static_cast<unsigned char>(c) == DLE) out->push_back(c);
  }
}

void ctslpacket::AppendV31(std::string* out, int address, unsigned char control,
                           const std::string& utf8) {
  // Masking to 7 bits keeps bit 7 set. Address 5 gives 0x85.
  out->push_back(static_cast<char>(0x80 + (address & 0x7F)));
  out->push_back(static_cast<char>(control & 0x3F));
  const std::u32string characters = Characters(utf8);
  // Counts characters, not bytes: "é" takes one column and is sent as '?'.
  for (size_t i = 0; i < V31_TEXT; ++i) {
    if (i >= characters.size())
      out->push_back(' ');
    else
      out->push_back(IsPrintableAscii(characters[i]) ? static_cast<char>(characters[i]) : '?');
  }
}
