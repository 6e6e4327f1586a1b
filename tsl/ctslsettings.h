// The TSL UMD output's settings, as one device's section gives them:
//
//   TslProtocol     off (the default), 3.1 or 5.0
//   TslTransport    udp (the default), or tcp with 5.0
//   TslAddress      the receiver's address or name
//   TslPort         the receiver's port, 1 to 65535
//   TslScreen       the 5.0 screen, 0 (the default) to 65535
//   TslIndexOffset  source slot N goes to display index N + offset (default
//                   0); every one of the 120 must land on an index the
//                   protocol has (5.0: 0 to 65534, 3.1: 0 to 126)
//   TslLabel001 .. TslLabel120   the text of a source's display, UTF-8
//                   (default: the slot number); taken as characters when
//                   sent, so a letter beyond ASCII costs a 3.1 display one
//                   column, not one per byte
//
// Read only, never written back. Any bad value keeps the output off and is
// named in one line of the problems; words are read in any case, and blanks
// around a value do not count.
#pragma once
#include <functional>
#include <string>
#include <vector>

class ctslsettings {
 public:
  enum Protocol { PROTOCOL_OFF, PROTOCOL_V31, PROTOCOL_V50 };
  enum Transport { TRANSPORT_UDP, TRANSPORT_TCP };
  enum { SOURCES = 120 };

  // The value of a key of the device's section, "" when it is not there.
  typedef std::function<std::string(const char* key)> Lookup;

  ctslsettings();

  // Reads every key. True when the output is to run: a protocol chosen and
  // every value good. Each bad value adds a line to `problems` (which may be
  // null) that says what was read and that the output stays off.
  bool Read(const Lookup& lookup, std::vector<std::string>* problems);

  // Display index of source slot `source`.
  int DisplayIndex(int source) const { return source + indexOffset; }
  // The text of source slot `source`'s display.
  const std::string& Label(int source) const { return labels_[source]; }
  // "5.0" or "3.1".
  const char* ProtocolName() const;
  // "udp" or "tcp".
  const char* TransportName() const;

  Protocol protocol;
  Transport transport;
  std::string address;
  int port;
  int screen;
  int indexOffset;

 private:
  // A whole number with an optional sign and nothing else but blanks around
  // it; false for anything else, or beyond +-1000000000.
  static bool ReadNumber(const std::string& text, int* value);
  static std::string Trimmed(const std::string& text);
  void ReadLabels(const Lookup& lookup);

  std::string labels_[SOURCES + 1];
};
