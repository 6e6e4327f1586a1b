// The infodriver's 4096 text slots, kept in a data file so that the values
// survive a restart and can be served when the control system polls them.
//
// File: 1048576 bytes, no header; slot n (1..4096) is the 256-byte record at
// (n - 1) * 256 holding the text and a zero byte (bytes after the first zero
// have no meaning). A text holds at most 255 characters. A new file is all
// zero bytes, so every slot starts as the empty text.
//
// Direct mode (the default) reads and writes the file on every call; each
// write is handed to the operating system before WriteSlot returns, so a
// process killed right after a write keeps it.
// Cache mode keeps every slot in memory and writes changed slots back on
// Flush and Close; with write-through on, each write goes to the file at once
// as in direct mode, so reads and comparisons cost no file access and a
// process killed right after a write still keeps it (the driver's way).
//
// Slot numbers outside 1..4096 read the empty text and write nothing (cache
// mode ReadSlot leaves the destination unchanged for a slot out of range).
// In direct mode, calls while no file is open do the same.
//
// In cache mode the memory copy holds every value written, whether or not the
// file took it: without a file (Open failed) or after a failed write, reads
// and comparisons still give what was last written, WriteSlot written
// through says false (the value is not on disk) and the slot stays pending
// until a later write or Flush gets it into the file. A file that can be read but not written
// (a read-only folder) fills the memory copy at Open all the same.
#pragma once
#include <cstdio>

class cdebug;

enum {
  INFOTABLE_SLOTS = 4096,
  INFOTABLE_RECORD = 256,
  INFOTABLE_MAX_TEXT = 255,
  INFOTABLE_FILE_SIZE = INFOTABLE_SLOTS * INFOTABLE_RECORD,
};

class cinfotable {
 public:
  cinfotable();
  ~cinfotable();

  // 1: cache mode (memory for every slot); anything else: direct mode.
  // Normally called before Open; switched on later, the memory copy is read
  // from the open file, and switched off, pending slots are written first.
  void SetCacheMode(int flag);
  // Cache mode: every write also stores its record in the file and hands it
  // to the operating system before WriteSlot returns. Off by default.
  void SetWriteThrough(bool flag);
  // Opens the data file for reading and writing, creating it (all zero, full
  // size) when missing. True when open. The path is a port-layer path.
  // On failure OpenError tells why; in cache mode the memory copy is read
  // from the file when it can at least be read.
  bool Open(const char* path);
  // Copies the slot's text into `dest`, which holds at least 257 characters.
  void ReadSlot(int slot, char* dest);
  // The slot's text in a buffer shared by every table, valid until the next
  // call.
  char* GetSlot(int slot);
  // Whether the slot holds exactly this text (what ReadSlot would give);
  // in cache mode without copying or touching the file.
  bool SlotEquals(int slot, const char* text);
  // Stores the text, cut to 255 characters. This overload cuts the caller's
  // own text too, so a caller that publishes the text afterwards publishes
  // what was stored. True when stored (written through: when in the file;
  // false with the value held in memory only, see above).
  bool WriteSlot(int slot, char* text);
  // The same without touching the caller's text.
  bool WriteSlot(int slot, const char* text);
  // Stores the value written as "%d".
  bool WriteSlotInt(int slot, int value);
  // Cache mode: writes every changed slot to the file.
  void Flush();
  // Flushes (cache mode), closes the file, frees the memory copy.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  bool IsCacheMode() const { return cacheMode_ == 1; }
  // The errno of the last Open that failed (0 after one that succeeded).
  int OpenError() const { return openError_; }
  // The errno of the last write or flush of the file that failed (0 after
  // one that succeeded).
  int WriteError() const { return writeError_; }
  // Cache mode: whether some value in memory is not in the file (no file is
  // open, or a write failed and nothing has written it since).
  bool FileBehind() const { return cacheMode_ == 1 && (!file_ || behind_); }

 private:
  bool WriteRecord(int slot, const char* text);
  bool FlushFile();
  bool ReadRecord(int slot, char* dest);
  void LoadCache();
  void LoadReadOnly(const char* path);
  void FreeCache();

  FILE* file_;
  cdebug* debug_;
  int cacheMode_;
  bool writeThrough_;
  bool behind_;
  int openError_;
  int writeError_;
  bool changed_[INFOTABLE_SLOTS + 1];
  char* slots_[INFOTABLE_SLOTS + 1];

  cinfotable(const cinfotable&) = delete;
  cinfotable& operator=(const cinfotable&) = delete;
};
