// Datagrams of the UDP broadcast link between the programs of an
// installation: a datagram handed to the link as its receive thread hands
// it, the parsing of its fields, the list parsing of its text, and the
// sending side's formatting of what was read (the link is never opened:
// nothing goes on the network).
//
// Input: the datagram; as on the socket, at most 512 bytes are taken and a
// NUL follows them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bncs/extra/ciac.h"
#include "fuzz/fuzzenv.h"

namespace {

ciac* Link() {
  // Made once: the link reads the installation's settings when it is made.
  static ciac* link = new ciac();
  return link;
}

void CheckTerminated(const char* text, size_t size) {
  if (strnlen(text, size) >= size) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char datagram[CIAC_MAX_DATAGRAM + 1];
  size_t n = size < CIAC_MAX_DATAGRAM ? size : CIAC_MAX_DATAGRAM;
  memcpy(datagram, data, n);
  datagram[n] = '\0';

  ciac* link = Link();
  link->OnReceive(datagram, static_cast<int>(n));
  CheckTerminated(link->GetSenderName(), CIAC_TEXT_SIZE);
  CheckTerminated(link->GetTag(), CIAC_TEXT_SIZE);
  link->TakeSenderMode();

  int f[7];
  char text[CIAC_TEXT_SIZE], name[CIAC_TEXT_SIZE], tag[CIAC_TEXT_SIZE];
  ciac::ParseMessage(datagram, static_cast<int>(n), &f[0], &f[1], &f[2], &f[3], &f[4], text, name,
                     tag, &f[5], &f[6]);
  CheckTerminated(text, sizeof text);
  CheckTerminated(name, sizeof name);
  CheckTerminated(tag, sizeof tag);
  // A negative length reads as an empty datagram.
  ciac::ParseMessage(datagram, -1, nullptr, nullptr, nullptr, nullptr, nullptr, text, name, tag,
                     nullptr, nullptr);

  ciaclist record;
  ciac::ParseList(text, &record);
  ciac::ParseList(datagram, &record);
  for (int i = 0; i < 4; ++i) {
    CheckTerminated(record.key[i], sizeof record.key[i]);
    CheckTerminated(record.text[i], sizeof record.text[i]);
  }
  CheckTerminated(record.first, sizeof record.first);
  CheckTerminated(record.second, sizeof record.second);

  ciac::QuoteSpaces(datagram);
  link->SetTag(tag);
  link->FormatFields(f[0], f[1], static_cast<uint32_t>(f[2]), static_cast<uint32_t>(f[3]),
                     static_cast<uint32_t>(f[4]), text);
  link->TxList(f[1], record.first, record.second, record.text[0], record.text[1], name, datagram);
  link->Tx(f[1], 0, 0, 0, datagram);
  return 0;
}
