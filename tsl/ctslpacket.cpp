#include "tsl/ctslpacket.h"

uint16_t ctslpacket::V5Control(bool onAir) {
  const int lamp = onAir ? LAMP_RED : LAMP_OFF;
  const int brightness = 3;
  return static_cast<uint16_t>(lamp | (lamp << 2) | (LAMP_OFF << 4) | (brightness << 6));
}

unsigned char ctslpacket::V31Control(bool onAir) {
  const int brightness = 3;
  return static_cast<unsigned char>((onAir ? 0x01 : 0x00) | (brightness << 4));
}

char ctslpacket::Printable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7E ? c : '?';
}

void ctslpacket::AppendLittle16(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void ctslpacket::AppendV5(std::string* out, int screen, int index, uint16_t control,
                          const std::string& text) {
  const size_t most = static_cast<size_t>(V5_MAX_TEXT);
  const size_t length = text.size() < most ? text.size() : most;
  // PBC counts what follows it: VER, FLAGS and SCREEN, then the message.
  AppendLittle16(out, static_cast<int>(V5_HEADER - 2 + V5_MESSAGE_HEADER + length));
  out->push_back(0);  // VER: 5.00
  out->push_back(0);  // FLAGS: ASCII, display messages
  AppendLittle16(out, screen);
  AppendLittle16(out, index);
  AppendLittle16(out, control);
  AppendLittle16(out, static_cast<int>(length));
  for (size_t i = 0; i < length; ++i) out->push_back(Printable(text[i]));
}

void ctslpacket::AppendStream(std::string* out, const std::string& packet) {
  out->push_back(static_cast<char>(DLE));
  out->push_back(static_cast<char>(STX));
  for (char c : packet) {
    out->push_back(c);
    if (static_cast<unsigned char>(c) == DLE) out->push_back(c);
  }
}

void ctslpacket::AppendV31(std::string* out, int address, unsigned char control,
                           const std::string& text) {
  out->push_back(static_cast<char>(0x80 + (address & 0x7F)));
  out->push_back(static_cast<char>(control & 0x3F));
  for (size_t i = 0; i < V31_TEXT; ++i) out->push_back(i < text.size() ? Printable(text[i]) : ' ');
}
