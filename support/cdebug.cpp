#include "support/cdebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/diagnostics.h"
#include "support/events.h"

namespace {
const int kPrintBufferSize = 1024;
}

cdebug::cdebug(ccallback* owner, const char* name, uint32_t outputs)
    : owner_(owner), outputs_(outputs) {
  snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
  SetOutputs(outputs);
}

cdebug::~cdebug() {}

void cdebug::SetOutputs(uint32_t outputs) {
  if (outputs & OUTPUT_DEBUGGER) outputs_ |= OUTPUT_DEBUGGER;
  if ((outputs & OUTPUT_OWNER) && owner_ != nullptr) outputs_ |= OUTPUT_OWNER;
}

void cdebug::Print(const char* format, ...) {
  if (outputs_ == 0 || format == nullptr) return;
  // One byte more than the text may use, for the line end of the debugger
  // output.
  char* text = static_cast<char*>(malloc(kPrintBufferSize + 1));
  if (text == nullptr) return;
  int used = 0;
  if (name_[0] != '\0') {
    used = snprintf(text, kPrintBufferSize, "%s -> ", name_);
    if (used < 0) used = 0;
    if (used > kPrintBufferSize - 1) used = kPrintBufferSize - 1;
  }
  text[used] = '\0';
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text + used, kPrintBufferSize - used, format, args);
  va_end(args);
  if (n < 0) text[used] = '\0';

  if (outputs_ & OUTPUT_DEBUGGER) {
    // The line end goes with the text, so that the line reaches the output
    // in one piece; the owner gets the text without it.
    size_t length = strlen(text);
    text[length] = '\n';
    text[length + 1] = '\0';
    Diagnose(DIAG_DEBUG, text);
    text[length] = '\0';
  }
  if ((outputs_ & OUTPUT_OWNER) && owner_ != nullptr) {
    owner_->OnCallback(0, EV_DEBUG_TEXT, 0, 0, 0, text);
  }
  free(text);
}
