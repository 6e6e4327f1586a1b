// Slot publishing and incoming commands are the engine's; the window's
// operations of the same names hand them over.
#include "app/zelvanorFrame.h"
#include "engine/ctallyengine.h"

int zelvanorFrame::ProcessSlotUpdate(int slot, const char* value) {
  return m_engine->ProcessSlotUpdate(slot, value);
}

void zelvanorFrame::HandleCsiCommand(const char* text) { m_engine->HandleCsiCommand(text); }

void zelvanorFrame::HandleInfoWrite(const char* text) { m_engine->HandleInfoWrite(text); }
