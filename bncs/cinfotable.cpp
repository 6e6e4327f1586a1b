#include "bncs/cinfotable.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "support/cdebug.h"

namespace {

// GetSlot's buffer, shared by every table.
char g_slotBuffer[INFOTABLE_RECORD + 1];

bool ValidSlot(int slot) { return slot >= 1 && slot <= INFOTABLE_SLOTS; }

long RecordOffset(int slot) { return (long)(slot - 1) * INFOTABLE_RECORD; }

}  // namespace

cinfotable::cinfotable()
    : file_(nullptr),
      debug_(nullptr),
      cacheMode_(0),
      writeThrough_(false),
      behind_(false),
      openError_(0),
      writeError_(0) {
  memset(changed_, 0, sizeof changed_);
  memset(slots_, 0, sizeof slots_);
}

cinfotable::~cinfotable() {
  Close();
  delete debug_;
}

void cinfotable::SetCacheMode(int flag) {
  if (flag == 1) {
    cacheMode_ = 1;
    for (int n = 1; n <= INFOTABLE_SLOTS; ++n) {
      if (!slots_[n]) slots_[n] = (char*)calloc(INFOTABLE_RECORD, 1);
      changed_[n] = false;
    }
    // Switched on while the file is open: the memory copy starts from it.
    if (file_) LoadCache();
  } else {
    // Leaving cache mode writes what is still pending before the memory goes.
    if (cacheMode_ == 1) {
      Flush();
      FreeCache();
    }
    cacheMode_ = flag;
  }
}

void cinfotable::SetWriteThrough(bool flag) {
  // Whatever is still pending goes out first, so that from now on the file
  // never lags behind the memory copy.
  if (flag && cacheMode_ == 1) Flush();
  writeThrough_ = flag;
}

void cinfotable::LoadCache() {
  for (int n = 1; n <= INFOTABLE_SLOTS; ++n) {
    if (!slots_[n]) slots_[n] = (char*)calloc(INFOTABLE_RECORD, 1);
    if (!slots_[n]) continue;
    char record[INFOTABLE_RECORD + 1];
    ReadRecord(n, record);
    // The memory copy keeps at most 255 characters and its terminator.
    memcpy(slots_[n], record, INFOTABLE_MAX_TEXT);
    slots_[n][INFOTABLE_MAX_TEXT] = 0;
    changed_[n] = false;
  }
}

bool cinfotable::Open(const char* path) {
  if (!path) path = "";
  if (!debug_) debug_ = new cdebug(nullptr, "INFOTABLE", cdebug::OUTPUT_DEBUGGER);
  debug_->Print("Initialising file = %s", path);
  if (file_) {
    // Opening again moves the table to the new file.
    if (cacheMode_ == 1) Flush();
    fclose(file_);
    file_ = nullptr;
  }

  FILE* f = port_fopen(path, "rb");
  int error = f ? 0 : errno;
  struct stat st;
  // Only a missing file is created: appending the empty records to a file
  // that exists but cannot be read would grow it behind its records.
  if (!f && port_stat(path, &st) != 0 && errno == ENOENT) {
    debug_->Print("Creating new file = %s", path);
    f = port_fopen(path, "ab");
    if (!f) error = errno;
    if (f) {
      debug_->Print("Dimensioning file = %s", path);
      char zeros[INFOTABLE_RECORD];
      memset(zeros, 0, sizeof zeros);
      for (int n = 0; n < INFOTABLE_SLOTS; ++n) fwrite(zeros, 1, sizeof zeros, f);
    }
  }
  if (f) {
    fclose(f);
    file_ = port_fopen(path, "r+b");
    if (!file_) error = errno;
  }
  if (!file_) {
    openError_ = error != 0 ? error : EIO;
    debug_->Print("Failed to open %s: %s", path, strerror(openError_));
    // A file that can still be read (its folder is read-only) gives the
    // memory copy the values it holds.
    if (cacheMode_ == 1) LoadReadOnly(path);
    return false;
  }
  openError_ = 0;
  writeError_ = 0;
  behind_ = false;
  debug_->Print("Successfully opened %s", path);
  if (cacheMode_ == 1) LoadCache();
  return true;
}

void cinfotable::LoadReadOnly(const char* path) {
  FILE* readable = port_fopen(path, "rb");
  if (!readable) return;
  file_ = readable;
  LoadCache();
  file_ = nullptr;
  fclose(readable);
  debug_->Print("Slots read from %s, which cannot be written", path);
}

bool cinfotable::ReadRecord(int slot, char* dest) {
  memset(dest, 0, INFOTABLE_RECORD + 1);
  if (!file_ || !ValidSlot(slot)) return false;
  if (fseek(file_, RecordOffset(slot), SEEK_SET) != 0) return false;
  // A short file yields zero bytes where it ends.
  fread(dest, 1, INFOTABLE_RECORD, file_);
  dest[INFOTABLE_RECORD] = 0;
  return true;
}

bool cinfotable::WriteRecord(int slot, const char* text) {
  if (!file_ || !ValidSlot(slot)) return false;
  char record[INFOTABLE_RECORD];
  memset(record, 0, sizeof record);
  memcpy(record, text, strnlen(text, INFOTABLE_MAX_TEXT));
  errno = 0;
  if (fseek(file_, RecordOffset(slot), SEEK_SET) != 0 ||
      fwrite(record, 1, sizeof record, file_) != sizeof record) {
    writeError_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool cinfotable::FlushFile() {
  errno = 0;
  if (fflush(file_) == 0) return true;
  writeError_ = errno != 0 ? errno : EIO;
  return false;
}

void cinfotable::ReadSlot(int slot, char* dest) {
  if (!dest) return;
  if (cacheMode_ == 1) {
    if (ValidSlot(slot) && slots_[slot]) {
      memcpy(dest, slots_[slot], INFOTABLE_RECORD);
      dest[INFOTABLE_RECORD] = 0;
    }
    return;
  }
  ReadRecord(slot, dest);
}

char* cinfotable::GetSlot(int slot) {
  if (cacheMode_ == 1 && !ValidSlot(slot)) {
    g_slotBuffer[0] = 0;
    return g_slotBuffer;
  }
  ReadSlot(slot, g_slotBuffer);
  return g_slotBuffer;
}

bool cinfotable::SlotEquals(int slot, const char* text) {
  if (!text) return false;
  if (cacheMode_ == 1) {
    // A slot out of range reads as the empty text.
    if (!ValidSlot(slot) || !slots_[slot]) return text[0] == '\0';
    return strcmp(slots_[slot], text) == 0;
  }
  char record[INFOTABLE_RECORD + 1];
  ReadRecord(slot, record);
  return strcmp(record, text) == 0;
}

bool cinfotable::WriteSlot(int slot, char* text) {
  if (!text) return false;
  // Cut the caller's own text, so that what is published is what is stored.
  if (strnlen(text, INFOTABLE_RECORD) >= INFOTABLE_RECORD) text[INFOTABLE_MAX_TEXT] = 0;
  return WriteSlot(slot, (const char*)text);
}

bool cinfotable::WriteSlot(int slot, const char* text) {
  if (!text) return false;
  if (cacheMode_ == 1) {
    if (!ValidSlot(slot) || !slots_[slot]) return false;
    // The memory copy takes the value whatever the file does: a driver that
    // compares with what it published must not publish everything again, or
    // answer polls with values it never sent, because the disk failed.
    size_t n = strnlen(text, INFOTABLE_MAX_TEXT);
    memcpy(slots_[slot], text, n);
    slots_[slot][n] = 0;
    changed_[slot] = true;
    if (!writeThrough_) return true;
    if (!file_) return false;
    // Slots left behind by an earlier failure go out with this one.
    if (behind_) {
      Flush();
      return !changed_[slot];
    }
    if (!WriteRecord(slot, slots_[slot]) || !FlushFile()) {
      behind_ = true;
      return false;
    }
    changed_[slot] = false;
    writeError_ = 0;
    return true;
  }
  if (!WriteRecord(slot, text)) return false;
  // Hand the record to the operating system now: a process that is killed
  // right after reporting a value as stored must not lose it.
  return FlushFile();
}

bool cinfotable::WriteSlotInt(int slot, int value) {
  char text[INFOTABLE_RECORD];
  snprintf(text, sizeof text, "%d", value);
  return WriteSlot(slot, (const char*)text);
}

void cinfotable::Flush() {
  if (cacheMode_ != 1 || !file_) return;
  bool any = false;
  bool ok = true;
  for (int n = 1; n <= INFOTABLE_SLOTS; ++n) {
    if (!changed_[n] || !slots_[n]) continue;
    any = true;
    if (!WriteRecord(n, slots_[n])) ok = false;
  }
  if (any && !FlushFile()) ok = false;
  // A slot counts as written only once the whole flush reached the
  // operating system; after a failure every pending slot is tried again.
  if (!ok) {
    behind_ = true;
    return;
  }
  memset(changed_, 0, sizeof changed_);
  behind_ = false;
  writeError_ = 0;
}

void cinfotable::Close() {
  if (cacheMode_ == 1) Flush();
  if (debug_) debug_->Print("Closing file");
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  if (cacheMode_ == 1) FreeCache();
}

void cinfotable::FreeCache() {
  for (int n = 1; n <= INFOTABLE_SLOTS; ++n) {
    free(slots_[n]);
    slots_[n] = nullptr;
    changed_[n] = false;
  }
}
