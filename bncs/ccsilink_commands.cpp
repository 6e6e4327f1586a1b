// The command texts the link builds and sends, and the parser of incoming
// command texts. Every text is built in a buffer of the size the text form
// carries, so a text that would not fit is cut rather than overrunning it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bncs/ccommandtext.h"
#include "bncs/ccopydata.h"
#include "bncs/ccsilink.h"
#include "support/ctokenizer.h"

namespace {

// Keeps the low 16 bits of the value and adds bit 15 when flag is true. For example, device 12
// with flag true gives 0x800C (32780). A value whose bit 15 is already set keeps it whatever the
// flag says.
int WithBit15(int value, bool flag) { return (value & 0xFFFF) | (flag ? CSI_BIT15 : 0); }

// Lets a null text be formatted as the empty text instead of handing null to "%s".
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Numbers an RR or GR revertive may carry.
bool InRevertiveRange(int device, int n2, int n3) {
  return device >= 1 && device <= 999 && n2 >= 1 && n2 <= 4096 && n3 >= 0 && n3 <= 4096;
}

// Three 16-bit little-endian numbers at the start of a text-form block.
void PutTriple(char* block, int a, int b, int c) {
  // Zeroes the whole block, so the bytes after the six carrying the numbers are zero. The caller's
  // block must hold COPYDATA_TEXT bytes.
  memset(block, 0, COPYDATA_TEXT);
  int values[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // Low byte first. For example, 300 (0x012C) becomes the bytes 0x2C and 0x01. Bits above the
    // 16th are dropped.
    block[2 * i] = (char)(values[i] & 0xFF);
    block[2 * i + 1] = (char)((values[i] >> 8) & 0xFF);
  }
}

}  // namespace

int32_t ccsilink::SendCommandText(int message, int param, const char* text) {
  // The text's address travels as lParam, and the endpoint wraps it in text form for the CSI
  // client's window. The result is whatever the endpoint's send returns.
  return endpoint_.Send(csiWindow_, message, param, (LPARAM)(intptr_t)text, 0, COPYDATA_TEXT);
}

int32_t ccsilink::SendCommand(int device, bool flag, const char* text) {
  return SendCommandText(CSI_MSG_COMMAND, WithBit15(device, flag), text);
}

int ccsilink::SendNumberCommand(const char* verb, int device, int first, int second, bool flag) {
  char text[COPYDATA_TEXT];
  // For example, device 12, first 5, second 7 at workstation 3 gives "GS 12 5 7 3". snprintf cuts
  // anything longer than the buffer.
  snprintf(text, sizeof text, "%s %d %d %d %d", verb, device, first, second, workstation_);
  SendCommand(device, flag, text);
  // The reply of the send is dropped, so these commands always return 0.
  return 0;
}

int ccsilink::SendRevertive(const char* text, int param, bool secondMessage, bool last) {
  SendCommandText(secondMessage ? CSI_MSG_REVERTIVE_QUERY : CSI_MSG_REVERTIVE,
                  WithBit15(param, last), text);
  // Returns 1 whatever the send itself returned.
  return 1;
}

int ccsilink::SendGS(int device, int n2, int n3, bool flag) {
  return SendNumberCommand("GS", device, n2, n3, flag);
}

int ccsilink::SendGP(int device, int n2, int n3) {
  return SendNumberCommand("GP", device, n2, n3, false);
}

int ccsilink::SendGQ(int device, int n2, int n3) {
  return SendNumberCommand("GQ", device, n2, n3, false);
}

int ccsilink::SendIW(int device, const char* value, int slot, bool flag) {
  char text[COPYDATA_TEXT];
  snprintf(text, sizeof text, "IW %d '%s' %d %d", device, OrEmpty(value), slot, workstation_);
  SendCommand(device, flag, text);
  return 0;
}

int ccsilink::SendIP(int device, int firstSlot, int lastSlot) {
  return SendNumberCommand("IP", device, firstSlot, lastSlot, false);
}

int ccsilink::SendIQ(int device, int firstSlot, int lastSlot) {
  return SendNumberCommand("IQ", device, firstSlot, lastSlot, false);
}

int ccsilink::SendRC(int device, int n2, int n3, const char* value, bool flag) {
  char text[COPYDATA_TEXT];
  // The null case writes the literal ",---" where the value would go.
  if (value)
    snprintf(text, sizeof text, "RC %d %d %d ',%s' %d", device, n2, n3, value, workstation_);
  else
    snprintf(text, sizeof text, "RC %d %d %d ',---' %d", device, n2, n3, workstation_);
  SendCommand(device, flag, text);
  return 0;
}

int ccsilink::SendRM(int device, int n2, int n3, const char* value, long number) {
  char text[COPYDATA_TEXT];
  snprintf(text, sizeof text, "RM %d %d %d '%s' %ld %d", device, n2, n3, OrEmpty(value), number,
           workstation_);
  // The same text goes out twice: first as 2124 with the device as parameter (bit 15 clear), then
  // as 2159 with parameter 0. Only the second reply is returned.
  SendCommand(device, false, text);
  return SendCommandText(CSI_MSG_RM, 0, text);
}

int ccsilink::SendRP(int device, int n2, int n3) {
  return SendNumberCommand("RP", device, n2, n3, false);
}

int ccsilink::SendRQ(int device, int n2, int n3) {
  return SendNumberCommand("RQ", device, n2, n3, false);
}

int ccsilink::SendRR(int device, int n2, int n3, int param, bool secondMessage, bool last) {
  // A number out of range returns 0 before anything is built or sent, e.g. device 0 or n2 0. n3
  // may be 0.
  if (!InRevertiveRange(device, n2, n3)) return 0;
  char text[COPYDATA_TEXT];
  // %03d pads to three digits, so 5, 12, 0 gives "RR 005 012 000". Numbers of 1000 and above (n2
  // and n3 go up to 4096) print four digits.
  snprintf(text, sizeof text, "RR %03d %03d %03d", device, n2, n3);
  return SendRevertive(text, param, secondMessage, last);
}

int ccsilink::SendIR(int device, int slot, const char* value, int param, bool secondMessage,
                     bool last) {
  // IR checks its own ranges: device 1..999 and slot 1..4096.
  if (device < 1 || device > 999 || slot < 1 || slot > 4096) return 0;
  char text[COPYDATA_TEXT];
  snprintf(text, sizeof text, "IR %03d %03d '%s'", device, slot, OrEmpty(value));
  return SendRevertive(text, param, secondMessage, last);
}

int ccsilink::SendGR(int device, int n2, int n3, int param, bool secondMessage, bool last) {
  if (!InRevertiveRange(device, n2, n3)) return 0;
  char text[COPYDATA_TEXT];
  snprintf(text, sizeof text, "GR %03d %03d %03d", device, n2, n3);
  return SendRevertive(text, param, secondMessage, last);
}

int ccsilink::RequestDG(int n1, int n2, char* dest, int length) {
  // Nothing is sent without room for the reply. The return is 0 either way; the reply reaches the
  // caller only through dest.
  if (length <= 0 || !dest) return 0;
  char block[COPYDATA_TEXT];
  memset(block, 0, sizeof block);
  snprintf(block, sizeof block, "DG %d %d", n1, n2);
  endpoint_.SendBlock(csiWindow_, CSI_MSG_DG, 0, block, dest, length);
  return 0;
}

int32_t ccsilink::SendTripleBuffer(int message, int param, int a, int b, int c, char* dest,
                                   int destSize) {
  char block[COPYDATA_TEXT];
  PutTriple(block, a, b, c);
  return endpoint_.SendBlock(csiWindow_, message, param, block, dest, destSize);
}

int ccsilink::RequestByTriple(int a, int b, int c, char* dest, int destSize) {
  // A null dest is passed with size 0, so the reply has nowhere to be written.
  SendTripleBuffer(CSI_MSG_TRIPLE_REQUEST, 0, a, b, c, dest, dest ? destSize : 0);
  return 1;
}

int ccsilink::SendTriple(int a, int b, int c, bool flag) {
  // The flag sets bit 15 on the first number of the triple, not on the parameter.
  SendTripleBuffer(CSI_MSG_TRIPLE, LinkWindowLowWord(), WithBit15(a, flag), b, c,
                   nullptr, 0);
  return 1;
}

int ccsilink::SendTripleOrNumber(int a, int b, int c, bool flag) {
  int param = LinkWindowLowWord();
  // When b is 0, only a (with its bit 15) is sent, as the number itself, and c is not sent at all.
  if (b != 0)
    SendTripleBuffer(CSI_MSG_TRIPLE_B, param, WithBit15(a, flag), b, c, nullptr, 0);
  else
    endpoint_.Send(csiWindow_, CSI_MSG_NUMBER, param, (LPARAM)WithBit15(a, flag), 0,
                   COPYDATA_NUMBER);
  return 0;
}

int ccsilink::SendTextMessage(int a, bool flag, const char* text) {
  return SendCommandText(CSI_MSG_TEXT, WithBit15(a, flag), OrEmpty(text));
}

// ---------------------------------------------------------------------------

int ParseCommand(const char* command, int* number1, int* number2, int* number3, char* text,
                 int textSize) {
  // Shared by all calls, as the parser always kept them.
  static char copy[641];
  static char tokenText[ctokenizer::TOKEN_SIZE];
  const char kSubstitute = (char)0xAC;

  if (!command || !command[0]) return 0;
  // Caps the copy at 640 characters, leaving room for the terminator in the 641-byte buffer. A
  // 700-character command keeps its first 640.
  size_t n = strnlen(command, 640);
  memcpy(copy, command, n);
  copy[n] = 0;

  int family;
  // Only the first character decides the family, case-sensitively, so "rc ..." counts as OTHER.
  switch (copy[0]) {
    case 'R': family = CSI_FAMILY_R; break;
    case 'G': family = CSI_FAMILY_G; break;
    case 'I': family = CSI_FAMILY_I; break;
    default: family = CSI_FAMILY_OTHER; break;
  }

  ccommandtext tokens(copy, kSubstitute);
  if (number1) *number1 = tokens.Number(1);
  if (number2) *number2 = tokens.Number(2);
  // Token 4 is the text, and for an "I" command number 3 as well.
  tokens.UnquotedText(4, tokenText, sizeof tokenText);

  if (number3)
    *number3 = family == CSI_FAMILY_I ? ctokenizer::ReadNumber(tokenText) : tokens.Number(3);
  if (text && textSize > 0) {
    // "%s" with textSize cuts the text to textSize - 1 characters and always terminates it. The
    // same substitute byte handed to the tokenizer is then turned back into a space.
    snprintf(text, (size_t)textSize, "%s", tokenText);
    for (char* p = text; *p; ++p)
      if (*p == kSubstitute) *p = ' ';
  }
  // The family is returned even when every destination is null.
  return family;
}
