// The TSL output's settings with any values, as a device's section gives
// them, and the messages they make.
//
// Input: "key=value" lines (the values as the INI functions hand them on).
// Each key the settings look up gets the value of its last line.
//
// Checks beyond the sanitizers: settings that start the output name no
// problem and put every source on an index the protocol has; settings that
// do not, name at least one unless the protocol is off; every message is a
// well-formed packet of one display message (5.0) or 18 bytes (3.1).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tsl/ctslpacket.h"
#include "tsl/ctslsettings.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

int Little16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<std::string, std::string> keys;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  ctslsettings settings;
  std::vector<std::string> problems;
  const bool on = settings.Read(
      [&keys](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
      },
      &problems);
  if (!on) {
    Check(settings.protocol == ctslsettings::PROTOCOL_OFF);
    return 0;
  }
  Check(problems.empty());
  for (int source = 1; source <= ctslsettings::SOURCES; ++source) {
    const int index = settings.DisplayIndex(source);
    for (bool onAir : {false, true}) {
      std::string bytes;
      if (settings.protocol == ctslsettings::PROTOCOL_V31) {
        Check(index >= 0 && index <= ctslpacket::V31_MAX_ADDRESS);
        ctslpacket::AppendV31(&bytes, index, ctslpacket::V31Control(onAir), settings.Label(source));
        Check(bytes.size() == ctslpacket::V31_LENGTH);
        continue;
      }
      Check(index >= 0 && index <= ctslpacket::V5_MAX_INDEX);
      ctslpacket::AppendV5(&bytes, settings.screen, index, ctslpacket::V5Control(onAir),
                           settings.Label(source));
      Check(bytes.size() <= ctslpacket::V5_MAX_PACKET);
      Check(static_cast<size_t>(Little16(bytes, 0)) == bytes.size() - 2);
      Check(static_cast<size_t>(Little16(bytes, 10)) == bytes.size() - 12);
      Check(Little16(bytes, 6) == index);
      // UTF-16 text (FLAGS bit 0) in whole units; ASCII text printable.
      if (bytes[3] == ctslpacket::V5_FLAG_UTF16) {
        Check(bytes.size() % 2 == 0);
        continue;
      }
      Check(bytes[3] == 0);
      for (size_t i = 12; i < bytes.size(); ++i)
        Check(static_cast<unsigned char>(bytes[i]) >= 0x20 &&
              static_cast<unsigned char>(bytes[i]) <= 0x7E);
    }
  }
  return 0;
}
