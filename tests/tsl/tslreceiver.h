// Receivers of the TSL UMD messages written from the protocols' published
// layouts, apart from the driver's encoders: they take bytes apart field by
// field and say what is wrong with them.
#pragma once
#include <string>
#include <vector>

// One 5.0 display message.
struct TslDisplay {
  int screen = -1;
  int index = -1;
  int control = -1;
  // As UTF-8; `utf16` when the packet said its texts were UTF-16LE.
  std::string text;
  bool utf16 = false;
  int RightTally() const { return control & 3; }
  int TextTally() const { return (control >> 2) & 3; }
  int LeftTally() const { return (control >> 4) & 3; }
  int Brightness() const { return (control >> 6) & 3; }
};

// A whole 5.0 packet: PBC, VER, FLAGS, SCREEN and its display messages.
// False, with why, when the bytes are not one well-formed packet of display
// messages whose texts are printable ASCII or, with FLAGS bit 0, UTF-16LE
// without control characters or unpaired surrogates.
bool ParseTsl5Packet(const std::string& bytes, std::vector<TslDisplay>* displays,
                     std::string* why);

// Takes the DLE/STX wrapping off a 5.0 byte stream: the packets, each
// without its DLE STX and with doubled DLEs single again, complete once PBC
// bytes have followed their PBC. Faults: a byte outside a packet, a DLE
// followed by anything but DLE or STX, a packet that a new DLE STX cuts
// short, a stream that ends inside one (End).
class TslStreamReader {
 public:
  void Feed(const std::string& bytes);
  void End();
  std::vector<std::string> packets;
  std::vector<std::string> faults;

 private:
  std::string current_;
  bool inPacket_ = false;
  bool dle_ = false;
};

// One 18-byte 3.1 message.
struct Tsl31Message {
  int address = -1;
  int control = -1;
  // As UTF-8; `utf16` when the packet said its texts were UTF-16LE.
  std::string text;
  bool utf16 = false;
};
bool ParseTsl31(const std::string& bytes, Tsl31Message* message, std::string* why);
