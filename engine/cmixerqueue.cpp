/*
 * Stores entries in a ring, with each entry's bytes in a matching slot of one byte block. Puts
 * write at writeIndex_, Take reads at readIndex_, and waiting_ counts what lies between. Full()
 * stops puts one entry short of the ring size.
 */
#include "engine/cmixerqueue.h"

#include <cstring>

// The values are clamped before the arrays are sized. For example, entries 0 becomes 2, which is a
// ring that holds one entry.
cmixerqueue::cmixerqueue(int32_t entries, int32_t chunkSize)
    : entryCount_(entries < 2 ? 2 : entries),
      chunkSize_(chunkSize < 1 ? 1 : chunkSize),
      entries_(new Entry[entryCount_]),
      bytes_(new unsigned char[static_cast<size_t>(entryCount_) * chunkSize_]) {}

bool cmixerqueue::Put(Kind kind) {
  if (kind == BYTES || Full()) return false;
  entries_[writeIndex_] = Entry{kind, 0, 0, 0};
  Added();
  return true;
}

bool cmixerqueue::PutBytes(const unsigned char* bytes, int32_t count, int32_t unread,
                           int64_t readAt) {
  // A chunk larger than ChunkSize() is refused whole, not cut down.
  if (!bytes || count < 1 || count > chunkSize_ || Full()) return false;
  memcpy(&bytes_[static_cast<size_t>(writeIndex_) * chunkSize_], bytes,
         static_cast<size_t>(count));
  entries_[writeIndex_] = Entry{BYTES, count, unread, readAt};
  Added();
  return true;
}

bool cmixerqueue::Take(Entry* entry, unsigned char* bytes) {
  if (waiting_ == 0) return false;
  *entry = entries_[readIndex_];
  // Only BYTES entries copy anything, so for the other kinds the caller's buffer is left
  // untouched.
  if (entry->kind == BYTES)
    memcpy(bytes, &bytes_[static_cast<size_t>(readIndex_) * chunkSize_],
           static_cast<size_t>(entry->count));
  readIndex_ = (readIndex_ + 1) % entryCount_;
  --waiting_;
  return true;
}

void cmixerqueue::Added() {
  writeIndex_ = (writeIndex_ + 1) % entryCount_;
  ++waiting_;
}
