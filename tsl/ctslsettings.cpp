/*
 * Reads the TSL output's keys through a Lookup function into the public fields of ctslsettings,
 * checking each one. Each bad value becomes one problem line. The protocol is read first, and when
 * it is off nothing else is read. Read sets each field it parses before checking it. Any problem
 * turns the protocol off and skips the labels. Labels fill slots 1 to SOURCES, and slot 0 is
 * unused.
 */
#include "tsl/ctslsettings.h"

#include <cctype>
#include <cstdio>

#include "support/textutil.h"
#include "tsl/ctslpacket.h"

namespace {

// Ends every problem line, so each one says the output stays off.
const char OFF[] = ": TSL output off";

}  // namespace

ctslsettings::ctslsettings()
    : protocol(PROTOCOL_OFF), transport(TRANSPORT_UDP), port(0), screen(0), indexOffset(0) {}

std::string ctslsettings::Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

bool ctslsettings::ReadNumber(const std::string& text, int* value) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  // A lone "-" or "+" leaves nothing to read and fails on the next line.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  long long number = 0;
  for (; i < t.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(t[i]))) return false;
    number = number * 10 + (t[i] - '0');
    // Checking after each digit keeps the long long from overflowing and the result inside int.
    // "1000000001" fails.
    if (number > 1000000000LL) return false;
  }
  *value = static_cast<int>(negative ? -number : number);
  return true;
}

const char* ctslsettings::ProtocolName() const {
  return protocol == PROTOCOL_V31 ? "3.1" : protocol == PROTOCOL_V50 ? "5.0" : "off";
}

const char* ctslsettings::TransportName() const {
  return transport == TRANSPORT_TCP ? "tcp" : "udp";
}

bool ctslsettings::Read(const Lookup& lookup, std::vector<std::string>* problems) {
  std::vector<std::string> found;
  // Problems gather in found, so the count decides the result even when problems is null.
  auto bad = [&found](const std::string& line) { found.push_back(line + OFF); };

  const std::string protocolText = Trimmed(lookup("TslProtocol"));
  // Reset first, so an unknown word leaves the output off.
  protocol = PROTOCOL_OFF;
  if (protocolText == "3.1")
    protocol = PROTOCOL_V31;
  else if (protocolText == "5.0")
    protocol = PROTOCOL_V50;
  else if (!protocolText.empty() && !IsWord(protocolText.c_str(), "off"))
    bad("TslProtocol=" + protocolText + " is not off, 3.1 or 5.0");
  // Off, the other keys are not looked at: they may wait there for later.
  if (protocol == PROTOCOL_OFF) {
    // An unknown protocol word is still reported here, though the result is false either way.
    if (problems) problems->insert(problems->end(), found.begin(), found.end());
    return false;
  }

  const std::string transportText = Trimmed(lookup("TslTransport"));
  transport = TRANSPORT_UDP;
  if (IsWord(transportText.c_str(), "tcp")) {
    transport = TRANSPORT_TCP;
    // TCP with 3.1 is a problem. transport keeps TCP, but the protocol goes off at the end.
    if (protocol != PROTOCOL_V50) bad("TslTransport=" + transportText + " needs TslProtocol=5.0");
  } else if (!transportText.empty() && !IsWord(transportText.c_str(), "udp")) {
    bad("TslTransport=" + transportText + " is not udp or tcp");
  }

  address = Trimmed(lookup("TslAddress"));
  if (address.empty())
    bad("TslAddress is not set: the receiver's address is needed");
  else if (address == "0.0.0.0")
    bad("TslAddress=0.0.0.0 is not a receiver's address");

  const std::string portText = Trimmed(lookup("TslPort"));
  // An empty port fails ReadNumber and gets its own "not set" line.
  if (!ReadNumber(portText, &port) || port < 1 || port > 65535) {
    bad(portText.empty() ? std::string("TslPort is not set: the receiver's port is needed")
                         : "TslPort=" + portText + " is not a port number (1 to 65535)");
    port = 0;
  }

  const std::string screenText = Trimmed(lookup("TslScreen"));
  screen = 0;
  // An empty TslScreen keeps 0. The screen is checked under 3.1 too.
  if (!screenText.empty() &&
      (!ReadNumber(screenText, &screen) || screen < 0 || screen > ctslpacket::V5_MAX_SCREEN)) {
    bad("TslScreen=" + screenText + " is not a screen number (0 to 65535)");
    screen = 0;
  }

  const std::string offsetText = Trimmed(lookup("TslIndexOffset"));
  indexOffset = 0;
  const int highest =
      protocol == PROTOCOL_V31 ? ctslpacket::V31_MAX_ADDRESS : ctslpacket::V5_MAX_INDEX;
  if (!offsetText.empty()) {
    // Slot 1 must land on an index of 0 or more, and slot 120 on highest or less. For 3.1 that
    // allows -1 to 6, and for 5.0 -1 to 65414.
    if (!ReadNumber(offsetText, &indexOffset) || 1 + indexOffset < 0 ||
        SOURCES + indexOffset > highest) {
      char range[160];
      snprintf(range, sizeof range,
               " does not put source slots 1 to %d on display indexes 0 to %d (TSL %s): "
               "use %d to %d",
               static_cast<int>(SOURCES), highest, ProtocolName(), -1, highest - SOURCES);
      bad("TslIndexOffset=" + offsetText + range);
      indexOffset = 0;
    }
  }

  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  if (!found.empty()) {
    // One problem turns the output off, though the other fields keep what they read.
    protocol = PROTOCOL_OFF;
    return false;
  }
  // Labels are read only when every value is good.
  ReadLabels(lookup);
  return true;
}

void ctslsettings::ReadLabels(const Lookup& lookup) {
  for (int source = 1; source <= SOURCES; ++source) {
    char key[16];
    // Source 7 gives "TslLabel007".
    snprintf(key, sizeof key, "TslLabel%03d", source);
    labels_[source] = lookup(key);
    // Only an absent or empty value falls back to the number, such as "7". A label is not trimmed,
    // so its blanks are sent.
    if (labels_[source].empty()) labels_[source] = std::to_string(source);
  }
}
