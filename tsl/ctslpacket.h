// The bytes of the TSL UMD messages the driver sends, as the protocols'
// published layouts give them. Pure functions: no socket, no state.
//
// Version 5.0: a packet is PBC (16 bits, the bytes that follow it), VER (8,
// minor version 0), FLAGS (8; bit 0 set: the texts are UTF-16LE, clear:
// ASCII; bit 1 clear: display messages follow) and SCREEN (16), then display
// messages of INDEX (16), CONTROL (16), LENGTH (16, bytes of text) and TEXT;
// 16-bit values little-endian. CONTROL holds
// two bits each for the right-hand tally (bits 0-1), the text tally (2-3),
// the left-hand tally (4-5) and the brightness (6-7); bit 15 clear means
// display data follows. Over a byte stream each packet starts with DLE STX
// and every DLE inside it is sent twice; the byte counts ignore the
// stuffing.
//
// Version 3.1: 18 bytes, the display address (0 to 126) + 0x80, a control
// byte (bits 0-3 tallies 1 to 4, bits 4-5 brightness, bits 6-7 clear) and 16
// characters from 0x20 to 0x7E, all of them sent.
//
// Label texts come in as UTF-8 and are taken as characters: a display shows
// characters, so a label keeps its length in columns whatever bytes spell it.
#pragma once
#include <cstdint>
#include <string>

class ctslpacket {
 public:
  enum {
    V5_MAX_PACKET = 2048,
    // PBC, VER, FLAGS, SCREEN; then INDEX, CONTROL, LENGTH of one message.
    V5_HEADER = 6,
    V5_MESSAGE_HEADER = 6,
    V5_MAX_TEXT = V5_MAX_PACKET - V5_HEADER - V5_MESSAGE_HEADER,
    // 0xFFFF addresses every display (or screen): not one of ours.
    V5_MAX_INDEX = 0xFFFE,
    V5_MAX_SCREEN = 0xFFFF,
    DLE = 0xFE,
    STX = 0x02,
    V31_LENGTH = 18,
    V31_TEXT = 16,
    V31_MAX_ADDRESS = 126,
  };
  enum Lamp { LAMP_OFF = 0, LAMP_RED = 1, LAMP_GREEN = 2, LAMP_AMBER = 3 };

  // CONTROL of a source's display: on air, the right-hand and text tallies
  // red and the left-hand one off; off air, all three off; full brightness.
  static uint16_t V5Control(bool onAir);
  // The control byte of version 3.1: tally 1 while on air, full brightness.
  static unsigned char V31Control(bool onAir);

  enum { V5_FLAG_UTF16 = 0x01 };

  // The characters of a UTF-8 text. Each byte that does not belong to a
  // well-formed sequence (a stray continuation byte, a sequence cut short,
  // an overlong form, a surrogate, beyond U+10FFFF) stands as one '?'.
  static std::u32string Characters(const std::string& utf8);

  // One 5.0 packet of one display message, appended to `out`. A text of
  // printable ASCII (0x20 to 0x7E) goes as ASCII; any other goes whole as
  // UTF-16LE (FLAGS bit 0), characters beyond U+FFFF as surrogate pairs.
  // Control characters become '?' either way. A text longer than a packet
  // holds is cut between characters.
  static void AppendV5(std::string* out, int screen, int index, uint16_t control,
                       const std::string& utf8);
  // `packet` as it goes over a byte stream: DLE STX, then its bytes with
  // every DLE doubled; appended to `out`.
  static void AppendStream(std::string* out, const std::string& packet);
  // One 3.1 message, appended to `out`: the text cut or padded with blanks
  // to 16 characters, each one outside 0x20 to 0x7E as one '?'.
  static void AppendV31(std::string* out, int address, unsigned char control,
                        const std::string& utf8);

 private:
  static bool IsPrintableAscii(char32_t c) { return c >= 0x20 && c <= 0x7E; }
  // What a display can be sent of a character: itself, or '?' for a
  // control character (and a code point that is no character).
  static char32_t Showable(char32_t c);
  static void AppendLittle16(std::string* out, int value);
};
