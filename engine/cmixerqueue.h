// What the mixer connection delivered, waiting for the engine's drain: the
// connection's changes, chunks of mixer bytes and the engine's gap markers,
// in arrival order. A fixed ring made once, so that a flood costs no
// allocation: a put that finds it full fails. One entry always stays free,
// so a ring of N entries holds at most N-1. Everything runs on the engine's
// one thread, so there is no lock.
#pragma once
#include <cstdint>
#include <memory>

class cmixerqueue {
 public:
  enum Kind {
    CONNECTED,  // the transport connected to the mixer
    CLOSED,     // the connection closed, or a connect failed
    BYTES,      // a chunk of mixer bytes
    GAP,        // bytes were dropped here: the framer must start afresh
  };
  struct Entry {
    Kind kind;
    // A chunk's byte count, and how many bytes still waited unread in the
    // socket after it was read; 0 for the other kinds.
    int32_t count;
    int32_t unread;
    // When the chunk was read, on the owner's clock (0: not stamped).
    int64_t readAt;
  };

  // `entries` entries of up to `chunkSize` bytes each (smaller values are
  // taken as 2 entries and 1 byte).
  cmixerqueue(int32_t entries, int32_t chunkSize);

  // A connection change or a gap marker; false for BYTES (a chunk needs its
  // bytes) or a full ring.
  bool Put(Kind kind);
  // Copies a chunk of 1 to ChunkSize() bytes; false for anything else or a
  // full ring.
  bool PutBytes(const unsigned char* bytes, int32_t count, int32_t unread, int64_t readAt = 0);
  // Takes the oldest entry, copying a chunk's bytes to `bytes`, which has
  // room for ChunkSize() bytes. False when nothing waits.
  bool Take(Entry* entry, unsigned char* bytes);

  int32_t Waiting() const { return waiting_; }
  int32_t ChunkSize() const { return chunkSize_; }

 private:
  bool Full() const { return waiting_ >= entryCount_ - 1; }
  // Counts the entry just written at the write place and moves on.
  void Added();

  const int32_t entryCount_;
  const int32_t chunkSize_;
  std::unique_ptr<Entry[]> entries_;
  // Entry i's bytes start at i * chunkSize_.
  std::unique_ptr<unsigned char[]> bytes_;
  int32_t waiting_ = 0;
  int32_t writeIndex_ = 0;
  int32_t readIndex_ = 0;

  cmixerqueue(const cmixerqueue&) = delete;
  cmixerqueue& operator=(const cmixerqueue&) = delete;
};
