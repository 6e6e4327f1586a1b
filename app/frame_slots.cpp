// Slot publishing and incoming commands: every change of a slot value is
// stored in the slot table and sent at once as a revertive; polls and queries
// are answered from the slot table; info writes are stored and published.
#include <cstdio>
#include <cstring>

#include "app/commandtext.h"
#include "app/zelvanorFrame.h"
#include "bncs/ccsilink.h"
#include "bncs/cinfotable.h"
#include "support/ctokenizer.h"
#include "support/textutil.h"
#include "support/trace.h"

namespace {

const int FIRST_SLOT = 1;
const int LAST_SLOT = 4096;
const int COMMAND_COPY = 512;
// A slot text and its terminator as the slot table reads it (257), with
// room to spare for a text that the table cuts on writing.
const int SLOT_TEXT = 1024;

}  // namespace

int zelvanorFrame::ProcessSlotUpdate(int slot, const char* value) {
  return PublishSlotChange(slot, value, true);
}

int zelvanorFrame::UpdateSlot(int slot, const char* value) {
  return PublishSlotChange(slot, value, false);
}

int zelvanorFrame::PublishSlotChange(int slot, const char* value, bool report) {
  if (!m_infoTable || !value) return 0;
  char old[SLOT_TEXT] = "";
  m_infoTable->ReadSlot(slot, old);
  if (strcmp(old, value) == 0) return 0;

  // The slot table cuts a long text in this copy, and the cut text is what
  // goes out.
  char text[SLOT_TEXT];
  snprintf(text, sizeof text, "%s", value);
  if (report) {
    if (m_diagnosticMode) AddMessage("Update : Slot %d = %s, New = %s", slot, old, text);
    TraceMessage(
        "*********************************************** ProcessSlotUpdate : Slot %d = Old = "
        "%s, New = %s",
        slot, old, text);
  }
  m_infoTable->WriteSlot(slot, text);
  int sent = m_csiLink ? m_csiLink->SendIR(m_deviceNumber, slot, text, 0, false, false) : 0;
  if (report && m_txrxMode == TXRX_TXRX) ++m_bncsTx;
  return sent;
}

void zelvanorFrame::HandleCsiCommand(const char* text) {
  ++m_bncsRx;
  if (!text) return;
  char copy[COMMAND_COPY + 1];
  snprintf(copy, sizeof copy, "%s", text);
  if (copy[0] == '\0') return;

  char action = copy[1];
  if (action == 'W') {
    HandleInfoWrite(copy);
    return;
  }
  if (action != 'P' && action != 'Q') return;

  // "IP device first last workstation". A command that names no range is
  // dropped; one without the workstation is answered to all (parameter 0).
  int numbers[4] = {0, 0, 0, 0};
  int count = strlen(copy) > 3 ? ReadCommandNumbers(copy + 3, numbers, 4) : 0;
  if (count < 3) return;
  int device = numbers[0];
  int first = numbers[1];
  int last = numbers[2];
  int workstation = numbers[3];

  if (device < 1 || device > 999) return;
  if (!m_infoTable || device != m_deviceNumber) return;
  if (first <= 0) first = FIRST_SLOT;
  if (last > LAST_SLOT) last = LAST_SLOT;
  if (last < first) return;

  bool query = action == 'Q';
  char value[SLOT_TEXT];
  for (int slot = first; slot <= last; ++slot) {
    value[0] = '\0';
    m_infoTable->ReadSlot(slot, value);
    if (m_csiLink) m_csiLink->SendIR(device, slot, value, workstation, query, slot == last);
    if (m_txrxMode == TXRX_TXRX) ++m_bncsTx;
  }
}

void zelvanorFrame::HandleInfoWrite(const char* text) {
  if (m_txrxMode != TXRX_TXRX || !text) return;
  ctokenizer tokenizer;
  tokenizer.Reset();
  tokenizer.SetQuote('\'', 17);
  tokenizer.Split(text, ' ');
  int device = tokenizer.GetToken(1);
  int slot = tokenizer.GetToken(3);
  if (device != m_deviceNumber || slot < FIRST_SLOT || slot > LAST_SLOT) return;

  char value[SLOT_TEXT];
  snprintf(value, sizeof value, "%s", tokenizer.GetTokenText(2));
  StripQuotes(value, '\'');

  int stored = InfoWriteSlot(slot);
  if (m_infoTable) m_infoTable->WriteSlot(stored, value);
  if (m_csiLink) m_csiLink->SendIR(m_deviceNumber, stored, value, 0, false, false);
  ++m_bncsTx;
}
