// Byte layout of the three mixer tally messages, shared by the decoder, the
// mixer simulator and the tests. Offsets count from the start byte; bytes not
// named here carry nothing the driver reads. Two-byte numbers are sent high
// byte first and combined as high * 255 + low (255, not 256).
#pragma once
#include <cstdint>
#include <cstring>

namespace kahuna {

enum {
  STB_START = 0xF1,     // programme bank source tally
  BTB_START = 0xF2,     // M/E bank source tally
  OUTPUT_START = 0xF3,  // M/E output on programme

  STB_LENGTH = 24,
  BTB_LENGTH = 16,
  OUTPUT_LENGTH = 24,
  MAX_LENGTH = 24,

  ON_AIR_BIT = 0x80,  // bit 7 of the flags byte

  // STB message
  STB_CLASS = 4,
  STB_SUPER = 5,
  STB_SOURCE_HI = 6,
  STB_SOURCE_LO = 7,
  STB_FLAGS = 8,

  // BTB message
  BTB_TYPE = 4,
  BTB_TYPE_VALUE = 2,
  BTB_ME = 5,
  BTB_IDX_HI = 6,
  BTB_IDX_LO = 7,
  BTB_CLASS = 8,
  BTB_SUPER = 9,
  BTB_SOURCE_HI = 10,
  BTB_SOURCE_LO = 11,
  BTB_FLAGS = 12,

  // output status message
  OUTPUT_TYPE = 4,
  OUTPUT_TYPE_VALUE = 5,
  OUTPUT_ME = 5,
  OUTPUT_NUMBER_HI = 6,
  OUTPUT_NUMBER_LO = 7,
  OUTPUT_FLAGS = 8,

  // largest number a high/low pair can carry: 255 * 255 + 254
  MAX_TWO_BYTE_NUMBER = 65279,
};

// Message length for a start byte, 0 when the byte starts no message.
inline int MessageLength(unsigned char startByte) {
  switch (startByte) {
    case STB_START:
      return STB_LENGTH;
    case BTB_START:
      return BTB_LENGTH;
    case OUTPUT_START:
      return OUTPUT_LENGTH;
    default:
      return 0;
  }
}

inline int TwoByteNumber(unsigned char hi, unsigned char lo) { return hi * 255 + lo; }

// Splits a number into the high/low pair (numbers above MAX_TWO_BYTE_NUMBER
// are cut to it, negative ones to 0).
inline void SplitTwoByteNumber(int number, unsigned char* hi, unsigned char* lo) {
  if (number < 0) number = 0;
  if (number > MAX_TWO_BYTE_NUMBER) number = MAX_TWO_BYTE_NUMBER;
  *hi = static_cast<unsigned char>(number / 255);
  *lo = static_cast<unsigned char>(number % 255);
}

inline bool IsOnAir(unsigned char flags) { return (flags & ON_AIR_BIT) != 0; }

// Builders: fill `out` (at least the message length) and return the length.
// The bytes not named above are left 0.
inline int BuildStb(unsigned char* out, unsigned char cls, unsigned char super, int source,
                    bool onAir) {
  std::memset(out, 0, STB_LENGTH);
  out[0] = STB_START;
  out[STB_CLASS] = cls;
  out[STB_SUPER] = super;
  SplitTwoByteNumber(source, &out[STB_SOURCE_HI], &out[STB_SOURCE_LO]);
  out[STB_FLAGS] = onAir ? ON_AIR_BIT : 0;
  return STB_LENGTH;
}

inline int BuildBtb(unsigned char* out, unsigned char me, unsigned char idxHi,
                    unsigned char idxLo, unsigned char cls, unsigned char super, int source,
                    bool onAir, unsigned char type = BTB_TYPE_VALUE) {
  std::memset(out, 0, BTB_LENGTH);
  out[0] = BTB_START;
  out[BTB_TYPE] = type;
  out[BTB_ME] = me;
  out[BTB_IDX_HI] = idxHi;
  out[BTB_IDX_LO] = idxLo;
  out[BTB_CLASS] = cls;
  out[BTB_SUPER] = super;
  SplitTwoByteNumber(source, &out[BTB_SOURCE_HI], &out[BTB_SOURCE_LO]);
  out[BTB_FLAGS] = onAir ? ON_AIR_BIT : 0;
  return BTB_LENGTH;
}

inline int BuildOutputStatus(unsigned char* out, unsigned char me, int output, bool onProgramme,
                             unsigned char type = OUTPUT_TYPE_VALUE) {
  std::memset(out, 0, OUTPUT_LENGTH);
  out[0] = OUTPUT_START;
  out[OUTPUT_TYPE] = type;
  out[OUTPUT_ME] = me;
  SplitTwoByteNumber(output, &out[OUTPUT_NUMBER_HI], &out[OUTPUT_NUMBER_LO]);
  out[OUTPUT_FLAGS] = onProgramme ? ON_AIR_BIT : 0;
  return OUTPUT_LENGTH;
}

}  // namespace kahuna
