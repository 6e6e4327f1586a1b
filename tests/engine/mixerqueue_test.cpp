// The engine's ring of connection changes, byte chunks and gap markers.
#include <gtest/gtest.h>

#include <string>

#include "engine/cmixerqueue.h"

namespace {

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// A ring of 4 holds 3; a put that finds no room, or a chunk it cannot hold
// whole, leaves it as it was.
TEST(MixerQueue, HoldsOneLessThanItsEntriesAndRefusesWhatItCannotHold) {
  cmixerqueue queue(4, 8);
  EXPECT_FALSE(queue.Put(cmixerqueue::BYTES));
  EXPECT_FALSE(queue.PutBytes(Bytes("123456789"), 9, 0));
  EXPECT_FALSE(queue.PutBytes(Bytes("x"), 0, 0));
  EXPECT_FALSE(queue.PutBytes(nullptr, 1, 0));
  EXPECT_EQ(queue.Waiting(), 0);
  EXPECT_TRUE(queue.Put(cmixerqueue::CONNECTED));
  EXPECT_TRUE(queue.PutBytes(Bytes("12345678"), 8, 5));
  EXPECT_TRUE(queue.Put(cmixerqueue::GAP));
  EXPECT_FALSE(queue.Put(cmixerqueue::CLOSED));
  EXPECT_FALSE(queue.PutBytes(Bytes("a"), 1, 0));
  EXPECT_EQ(queue.Waiting(), 3);

  cmixerqueue::Entry entry;
  unsigned char bytes[8];
  ASSERT_TRUE(queue.Take(&entry, bytes));
  EXPECT_EQ(entry.kind, cmixerqueue::CONNECTED);
  ASSERT_TRUE(queue.Take(&entry, bytes));
  EXPECT_EQ(entry.kind, cmixerqueue::BYTES);
  EXPECT_EQ(entry.count, 8);
  EXPECT_EQ(entry.unread, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "12345678");
  ASSERT_TRUE(queue.Take(&entry, bytes));
  EXPECT_EQ(entry.kind, cmixerqueue::GAP);
  EXPECT_FALSE(queue.Take(&entry, bytes));
}

// Entries come out in the order they went in, with their own bytes, however
// often the ring wraps.
TEST(MixerQueue, KeepsOrderAndBytesAcrossWraps) {
  cmixerqueue queue(3, 4);
  int put = 0, taken = 0;
  cmixerqueue::Entry entry;
  unsigned char bytes[4];
  for (int round = 0; round < 10; ++round) {
    while (queue.Waiting() < 2) {
      std::string chunk(1 + put % 4, static_cast<char>('a' + put % 26));
      if (put % 3 == 2)
        ASSERT_TRUE(queue.Put(put % 2 ? cmixerqueue::CLOSED : cmixerqueue::CONNECTED));
      else
        ASSERT_TRUE(queue.PutBytes(Bytes(chunk), static_cast<int32_t>(chunk.size()), put));
      ++put;
    }
    ASSERT_TRUE(queue.Take(&entry, bytes));
    if (taken % 3 == 2) {
      EXPECT_EQ(entry.kind, taken % 2 ? cmixerqueue::CLOSED : cmixerqueue::CONNECTED) << taken;
    } else {
      ASSERT_EQ(entry.kind, cmixerqueue::BYTES) << taken;
      EXPECT_EQ(entry.unread, taken);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(entry.count)),
                std::string(1 + taken % 4, static_cast<char>('a' + taken % 26)))
          << taken;
    }
    ++taken;
  }
}

}  // namespace
