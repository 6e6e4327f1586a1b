/*
 * Keeps a fixed array of event entries used as a ring. writeIndex_ is the next slot a put fills,
 * readIndex_ the next slot a take empties, and waiting_ the count between them; puts and takes
 * change these only under lock_. Create must run first: until then lock_ is null, every put and
 * take returns false, and Waiting returns 0. A plain put stores a pointer. A copying put stores
 * bytes in the entry's buffer: mode 0 allocates that buffer once per entry in Create, while mode 1
 * allocates it per put and frees it on the copying take.
 */
#include "support/extra/cqueue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/extra/cmutex.h"

cqueue::cqueue(uint32_t bufferMode)
    : lock_(nullptr),
      entries_(nullptr),
      dataSize_(0),
      entryCount_(0),
      waiting_(0),
      writeIndex_(0),
      readIndex_(0),
      bufferMode_(bufferMode) {}

cqueue::~cqueue() {
  ReleaseEntries();
  if (lock_ != nullptr) {
    lock_->Destroy();
    delete lock_;
  }
}

bool cqueue::Create(int32_t dataSize, int32_t entryCount) {
  if (dataSize < 1 || dataSize > MAX_DATA_SIZE || entryCount < 1 || entryCount > MAX_ENTRIES)
    return false;
  // A second Create starts afresh instead of leaking the first ring.
  ReleaseEntries();
  dataSize_ = dataSize;
  entryCount_ = entryCount;
  // The lock is made only on the first Create and reused by later ones; ReleaseEntries leaves it
  // alone.
  if (lock_ == nullptr) {
    lock_ = new (std::nothrow) cmutex();
    if (lock_ == nullptr) return false;
    lock_->Create();
  }
  entries_ = new (std::nothrow) Entry[entryCount];
  if (entries_ == nullptr) return false;
  waiting_ = 0;
  writeIndex_ = 0;
  readIndex_ = 0;
  for (int32_t i = 0; i < entryCount; ++i) {
    Entry& e = entries_[i];
    StoreEvent(e, 0, 0, 0, 0, 0);
    e.data = nullptr;
    e.buffer = nullptr;
    e.byteCount = 0;
  }
  // Mode 0 gives every entry dataSize bytes up front; in mode 1 the buffers stay null until a
  // PutCopy.
  if (bufferMode_ == 0) {
    for (int32_t i = 0; i < entryCount; ++i) {
      entries_[i].buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(dataSize)));
      if (entries_[i].buffer == nullptr) return false;
    }
  }
  return true;
}

bool cqueue::Put(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                 int32_t third, void* data) {
  if (lock_ == nullptr) return false;
  bool done = false;
  lock_->Lock();
  // The full test keeps one slot free. With 4 entries, puts succeed while waiting_ is 0, 1 or 2,
  // so at most 3 events wait; a queue of 1 entry never accepts an event.
  if (entries_ != nullptr && waiting_ < entryCount_ - 1) {
    Entry& e = entries_[writeIndex_];
    StoreEvent(e, instanceId, eventCode, first, second, third);
    e.data = data;
    e.byteCount = 0;
    // In mode 1 an entry carries a buffer only for its own copy; one left by a
    // plain Get of an earlier copying put is released here, not leaked.
    if (bufferMode_ == 1 && e.buffer != nullptr) {
      free(e.buffer);
      e.buffer = nullptr;
    }
    ++waiting_;
    writeIndex_ = (writeIndex_ + 1) % entryCount_;
    done = true;
  }
  lock_->Unlock();
  return done;
}

bool cqueue::PutCopy(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, const void* bytes, int32_t count) {
  if (lock_ == nullptr) return false;
  bool done = false;
  lock_->Lock();
  if (count > 0 && bytes != nullptr) {
    // Longer data is cut, not refused: with a data size of 100, a count of 150 stores the first
    // 100 bytes.
    if (count > dataSize_) count = dataSize_;
    if (entries_ != nullptr && waiting_ < entryCount_ - 1) {
      Entry& e = entries_[writeIndex_];
      StoreEvent(e, instanceId, eventCode, first, second, third);
      e.data = nullptr;
      if (bufferMode_ == 1) {
        if (e.buffer != nullptr) free(e.buffer);
        // Allocates exactly count bytes. If calloc fails, the buffer stays null and the branch
        // below undoes the count without moving writeIndex_, so the next put reuses the slot.
        e.buffer = static_cast<unsigned char*>(calloc(static_cast<size_t>(count), 1));
      }
      e.byteCount = count;
      if (e.buffer != nullptr) {
        memcpy(e.buffer, bytes, static_cast<size_t>(count));
        ++waiting_;
        writeIndex_ = (writeIndex_ + 1) % entryCount_;
        done = true;
      } else {
        e.byteCount = 0;
      }
    }
  }
  lock_->Unlock();
  return done;
}

bool cqueue::PutInt(int32_t value) { return Put(0, 0, value, 0, 0, nullptr); }

bool cqueue::PutData(const void* bytes, int32_t count) {
  return PutCopy(0, 0, 0, 0, 0, bytes, count);
}

bool cqueue::Get(int32_t* instanceId, int32_t* eventCode, int32_t* first, int32_t* second,
                 int32_t* third, void** data) {
  if (lock_ == nullptr) return false;
  bool done = false;
  lock_->Lock();
  if (entries_ != nullptr && waiting_ > 0) {
    const Entry& e = entries_[readIndex_];
    // A plain take hands out the pointer and leaves any buffer in the slot; in mode 1 the next put
    // into this slot, or Clear, frees it.
    LoadEvent(e, instanceId, eventCode, first, second, third);
    if (data) *data = e.data;
    readIndex_ = (readIndex_ + 1) % entryCount_;
    --waiting_;
    done = true;
  }
  lock_->Unlock();
  return done;
}

bool cqueue::GetCopy(int32_t* instanceId, int32_t* eventCode, int32_t* first, int32_t* second,
                     int32_t* third, void* destination, int32_t size) {
  if (lock_ == nullptr) return false;
  bool done = false;
  lock_->Lock();
  if (entries_ != nullptr && waiting_ > 0 && destination != nullptr) {
    Entry& e = entries_[readIndex_];
    LoadEvent(e, instanceId, eventCode, first, second, third);
    if (e.buffer != nullptr) {
      // A size of zero or less copies nothing, yet the event is still taken. An entry from a plain
      // put has byteCount 0 and copies nothing either.
      int32_t n = e.byteCount < size ? e.byteCount : size;
      if (n > 0) memcpy(destination, e.buffer, static_cast<size_t>(n));
      // Mode 0 keeps the buffer for the slot's next use; mode 1 frees it here.
      if (bufferMode_ == 1) {
        free(e.buffer);
        e.buffer = nullptr;
        e.byteCount = 0;
      }
    }
    readIndex_ = (readIndex_ + 1) % entryCount_;
    --waiting_;
    done = true;
  }
  lock_->Unlock();
  return done;
}

bool cqueue::GetInt(int32_t* value) { return Get(nullptr, nullptr, value, nullptr, nullptr, nullptr); }

bool cqueue::GetData(void* destination, int32_t size) {
  return GetCopy(nullptr, nullptr, nullptr, nullptr, nullptr, destination, size);
}

int cqueue::Clear() {
  if (entries_ == nullptr) return 0;
  // Indices are reset without the lock. Mode 0 buffers are kept for reuse and mode 1 buffers are
  // freed below.
  waiting_ = 0;
  writeIndex_ = 0;
  readIndex_ = 0;
  for (int32_t i = 0; i < entryCount_; ++i) {
    Entry& e = entries_[i];
    StoreEvent(e, 0, 0, 0, 0, 0);
    e.data = nullptr;
    if (bufferMode_ == 1 && e.buffer != nullptr) {
      free(e.buffer);
      e.buffer = nullptr;
    }
    e.byteCount = 0;
  }
  return 1;
}

// Leaves the lock in place, so a later Create can reuse it; only the destructor deletes it.
void cqueue::Destroy() { ReleaseEntries(); }

int32_t cqueue::Waiting() {
  if (lock_ == nullptr) return 0;
  lock_->Lock();
  int32_t n = waiting_;
  lock_->Unlock();
  return n;
}

void cqueue::ReleaseEntries() {
  if (entries_ == nullptr) return;
  // free of a null buffer does nothing, so mode 1 entries that hold no data need no check.
  for (int32_t i = 0; i < entryCount_; ++i) free(entries_[i].buffer);
  delete[] entries_;
  entries_ = nullptr;
  waiting_ = 0;
  writeIndex_ = 0;
  readIndex_ = 0;
}

void cqueue::StoreEvent(Entry& e, int32_t instanceId, int32_t eventCode, int32_t first,
                        int32_t second, int32_t third) {
  e.instanceId = instanceId;
  e.eventCode = eventCode;
  e.first = first;
  e.second = second;
  e.third = third;
}

void cqueue::LoadEvent(const Entry& e, int32_t* instanceId, int32_t* eventCode, int32_t* first,
                       int32_t* second, int32_t* third) {
  if (instanceId) *instanceId = e.instanceId;
  if (eventCode) *eventCode = e.eventCode;
  if (first) *first = e.first;
  if (second) *second = e.second;
  if (third) *third = e.third;
}
