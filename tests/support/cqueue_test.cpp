/*
 * Tests cqueue, a fixed ring of entries, and cmutex. Each entry holds an id, a code, three
 * integers and either a pointer or copied bytes. Create sets the number of entries and the largest
 * copy, and it must succeed before any put or get; Destroy undoes it, and Create may follow again.
 * The constructor's argument picks a buffer mode: mode 1 is tested for entries without bytes and
 * for copies of varying sizes, and both modes go through the threaded test, where one producer and
 * one consumer must see every entry in order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/extra/cmutex.h"
#include "support/extra/cqueue.h"

namespace {

TEST(cqueue, CreateChecksSizes) {
  struct Case {
    int32_t dataSize;
    int32_t entries;
    bool ok;
  };
  // Copy sizes from 1 to 16384 and entry counts from 1 to 65535 are accepted; zero, negative or
  // larger values are refused.
  const Case cases[] = {
      {4096, 1024, true}, {1, 1, true}, {16384, 2, true}, {1, 65535, true}, {0, 10, false},
      {16385, 10, false}, {4096, 65536, false}, {4096, 0, false},     {-1, 10, false},
  };
  for (const Case& c : cases) {
    cqueue q(0);
    EXPECT_EQ(q.Create(c.dataSize, c.entries), c.ok) << c.dataSize << " x " << c.entries;
    // After a refused Create nothing can be put or taken, and Clear returns 0.
    if (!c.ok) {
      EXPECT_FALSE(q.PutInt(1));
      int32_t v = 0;
      EXPECT_FALSE(q.GetInt(&v));
      EXPECT_EQ(q.Clear(), 0);
    }
  }
}

TEST(cqueue, FullRingHolds1023) {
  cqueue q(0);
  ASSERT_TRUE(q.Create(4096, 1024));
  // A ring of 1024 entries takes 1023; the next Put and a PutCopy both fail.
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(q.Put(0, 1540, i, 0, 0, nullptr)) << i;
  EXPECT_FALSE(q.Put(0, 1540, 1023, 0, 0, nullptr));
  unsigned char bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(q.PutCopy(0, 1540, 4, 0, 0, bytes, 4));
  EXPECT_EQ(q.Waiting(), 1023);
  int32_t first = -1;
  ASSERT_TRUE(q.GetInt(&first));
  EXPECT_EQ(first, 0);
  // Taking one entry frees exactly one place.
  EXPECT_TRUE(q.Put(0, 1540, 1023, 0, 0, nullptr));
  EXPECT_FALSE(q.Put(0, 1540, 1024, 0, 0, nullptr));
}

TEST(cqueue, RingKeepsOrderAcrossWraps) {
  cqueue q(0);
  ASSERT_TRUE(q.Create(64, 1024));
  int next = 0;
  int expected = 0;
  // Uneven batches so that the indices wrap at many different points.
  for (int round = 0; round < 60; ++round) {
    // Each round puts 25 to 31 values and takes up to 25 to 29, so the backlog grows slowly. Over
    // 60 rounds 1674 values pass through, more than the 1024 slots, so the indices wrap.
    for (int k = 0; k < 25 + round % 7; ++k) ASSERT_TRUE(q.PutInt(next++));
    for (int k = 0; k < 25 + round % 5 && q.Waiting() > 0; ++k) {
      int32_t v = -1;
      ASSERT_TRUE(q.GetInt(&v));
      ASSERT_EQ(v, expected++);
    }
  }
  int32_t v;
  while (q.GetInt(&v)) ASSERT_EQ(v, expected++);
  EXPECT_EQ(expected, next);
  EXPECT_GT(next, 1500);
}

TEST(cqueue, GetReturnsEveryValueAndThePointer) {
  cqueue q(0);
  ASSERT_TRUE(q.Create(16, 4));
  int marker = 0;
  // The pointer is handed back as given: data must equal &marker.
  ASSERT_TRUE(q.Put(7, 1538, 11, 12, 13, &marker));
  int32_t id = 0, code = 0, a = 0, b = 0, c = 0;
  void* data = nullptr;
  ASSERT_TRUE(q.Get(&id, &code, &a, &b, &c, &data));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(code, 1538);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(c, 13);
  EXPECT_EQ(data, &marker);
  // Null outputs are skipped.
  ASSERT_TRUE(q.Put(1, 2, 3, 4, 5, nullptr));
  EXPECT_TRUE(q.Get(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(cqueue, CopiesAreCutToDataSizeAndDestination) {
  cqueue q(0);
  ASSERT_TRUE(q.Create(4096, 1024));
  std::vector<unsigned char> big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31);
  // 5000 bytes are offered and 5000 is stored as the count integer, but only the first 4096 bytes,
  // the copy size, are kept.
  ASSERT_TRUE(q.PutCopy(0, 1540, 5000, 3, 0, big.data(), 5000));
  std::vector<unsigned char> out(4200, 0xEE);
  int32_t code = 0, count = 0;
  ASSERT_TRUE(q.GetCopy(nullptr, &code, &count, nullptr, nullptr, out.data(), 4096));
  EXPECT_EQ(code, 1540);
  EXPECT_EQ(count, 5000);  // the integers are stored as given
  EXPECT_EQ(memcmp(out.data(), big.data(), 4096), 0);
  // The byte after the 4096 copied keeps its fill value, so nothing beyond the copy size is
  // written.
  EXPECT_EQ(out[4096], 0xEE);

  // A smaller destination: only its size is copied and the entry is gone.
  ASSERT_TRUE(q.PutCopy(0, 1540, 20, 0, 0, big.data(), 20));
  unsigned char small[12];
  memset(small, 0xEE, sizeof(small));
  ASSERT_TRUE(q.GetCopy(nullptr, nullptr, nullptr, nullptr, nullptr, small, 10));
  EXPECT_EQ(memcmp(small, big.data(), 10), 0);
  EXPECT_EQ(small[10], 0xEE);
  EXPECT_EQ(q.Waiting(), 0);

  // A copy of zero or negative size is refused and adds no entry.
  EXPECT_FALSE(q.PutCopy(0, 1540, 0, 0, 0, big.data(), 0));
  EXPECT_FALSE(q.PutCopy(0, 1540, 0, 0, 0, big.data(), -5));
  EXPECT_EQ(q.Waiting(), 0);
}

TEST(cqueue, EmptyQueueAndMissingDestinationLeaveOutputsAlone) {
  cqueue q(0);
  ASSERT_TRUE(q.Create(16, 8));
  int32_t id = 99, code = 99;
  void* data = &id;
  // On an empty queue every output keeps its old value, the pointer included.
  EXPECT_FALSE(q.Get(&id, &code, nullptr, nullptr, nullptr, &data));
  unsigned char dest[4];
  EXPECT_FALSE(q.GetCopy(&id, &code, nullptr, nullptr, nullptr, dest, 4));
  EXPECT_EQ(id, 99);
  EXPECT_EQ(code, 99);
  EXPECT_EQ(data, &id);

  ASSERT_TRUE(q.PutData("abc", 3));
  // Without a destination, GetCopy fails and leaves the entry in place for a later get.
  EXPECT_FALSE(q.GetCopy(&id, &code, nullptr, nullptr, nullptr, nullptr, 4));
  EXPECT_EQ(id, 99);
  EXPECT_EQ(q.Waiting(), 1);  // still there
  char text[4] = {0};
  EXPECT_TRUE(q.GetData(text, 3));
  EXPECT_STREQ(text, "abc");
}

TEST(cqueue, BufferModeOneAllocatesPerCopy) {
  cqueue q(1);
  ASSERT_TRUE(q.Create(4096, 16));
  // Put entries carry no buffer and copy nothing out.
  ASSERT_TRUE(q.Put(0, 1537, 5, 0, 0, nullptr));
  unsigned char dest[32];
  memset(dest, 0xEE, sizeof(dest));
  int32_t code = 0;
  ASSERT_TRUE(q.GetCopy(nullptr, &code, nullptr, nullptr, nullptr, dest, sizeof(dest)));
  EXPECT_EQ(code, 1537);
  EXPECT_EQ(dest[0], 0xEE);

  // Copies in and out, around the ring, with a plain Get in between (its
  // bytes are dropped; the sanitizer build catches a leak).
  for (int i = 0; i < 100; ++i) {
    unsigned char bytes[20];
    memset(bytes, i, sizeof(bytes));
    // Sizes cycle from 1 to 20. For i = 5, six bytes of value 5 go in, so dest[5] is 5 and dest[6]
    // keeps 0xEE.
    ASSERT_TRUE(q.PutCopy(0, 1540, 20, 0, 0, bytes, 1 + i % 20));
    if (i % 3 == 0) {
      ASSERT_TRUE(q.Get(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    } else {
      memset(dest, 0xEE, sizeof(dest));
      ASSERT_TRUE(q.GetCopy(nullptr, nullptr, nullptr, nullptr, nullptr, dest, sizeof(dest)));
      EXPECT_EQ(dest[i % 20], static_cast<unsigned char>(i));
      EXPECT_EQ(dest[1 + i % 20], 0xEE);
    }
  }
  ASSERT_TRUE(q.PutData("left", 4));
  // Clear returns 1 on a created queue and empties it.
  EXPECT_EQ(q.Clear(), 1);
  EXPECT_EQ(q.Waiting(), 0);
}

TEST(cqueue, ClearAndDestroy) {
  cqueue q(0);
  EXPECT_EQ(q.Clear(), 0);
  ASSERT_TRUE(q.Create(8, 8));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.PutInt(i));
  EXPECT_EQ(q.Clear(), 1);
  int32_t v;
  EXPECT_FALSE(q.GetInt(&v));
  ASSERT_TRUE(q.PutInt(42));
  ASSERT_TRUE(q.GetInt(&v));
  EXPECT_EQ(v, 42);
  // After Destroy, puts fail and Clear returns 0, as before Create.
  q.Destroy();
  EXPECT_FALSE(q.PutInt(1));
  EXPECT_EQ(q.Clear(), 0);
  ASSERT_TRUE(q.Create(8, 8));  // usable again
  EXPECT_TRUE(q.PutInt(1));
}

TEST(cqueue, TwoThreadsPutAndGetInOrder) {
  for (uint32_t mode = 0; mode <= 1; ++mode) {
    SCOPED_TRACE(mode);
    cqueue q(mode);
    ASSERT_TRUE(q.Create(64, 32));  // small ring: the producer often finds it full
    const int kCount = 200000;
    std::atomic<bool> failed(false);
    std::thread producer([&]() {
      unsigned char bytes[64];
      for (int i = 0; i < kCount; ++i) {
        memcpy(bytes, &i, sizeof(i));
        // Sizes 4 to 63 fit within the 64-byte copy size, and the first four bytes carry i itself.
        int32_t count = 4 + i % 60;
        while (!q.PutCopy(1, 1540, count, i, -i, bytes, count)) std::this_thread::yield();
      }
    });
    int expected = 0;
    unsigned char out[64];
    while (expected < kCount && !failed) {
      int32_t count = 0, second = 0, third = 0;
      if (!q.GetCopy(nullptr, nullptr, &count, &second, &third, out, sizeof(out))) {
        std::this_thread::yield();
        continue;
      }
      int value = 0;
      memcpy(&value, out, sizeof(value));
      // Order and every field are checked: the two integers carry i and -i, and the count is the
      // size that was sent.
      if (second != expected || third != -expected || value != expected ||
          count != 4 + expected % 60) {
        // The flag ends the consumer loop at the first wrong entry.
        failed = true;
        ADD_FAILURE() << "entry " << expected << " arrived as " << second;
      }
      ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kCount);
    EXPECT_EQ(q.Waiting(), 0);
  }
}

TEST(cmutex, LocksAcrossThreads) {
  cmutex lock;
  ASSERT_TRUE(lock.Create());
  long counter = 0;
  auto work = [&]() {
    for (int i = 0; i < 100000; ++i) {
      lock.Lock();
      ++counter;
      lock.Unlock();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Any lost increment would show as a total below 200000.
  EXPECT_EQ(counter, 200000);
  lock.Destroy();
}

}  // namespace
