// A fixed ring of event records guarded by a lock: producers leave events,
// a consumer takes them later in arrival order. One entry always stays free,
// so a queue of N entries holds at most N-1 events.
//
// Buffer mode 0: every entry owns a buffer of the data size from Create on
// (puts and takes allocate nothing). Buffer mode 1: each copying put
// allocates exactly the bytes it copies and the copying take releases them.
#pragma once
#include <cstdint>

class cmutex;

class cqueue {
 public:
  enum { MAX_DATA_SIZE = 16384, MAX_ENTRIES = 65535 };

  explicit cqueue(uint32_t bufferMode = 0);
  // Releases the entries and the lock (the driver never destroys its queue;
  // tests and tools do).
  ~cqueue();

  // 1 <= dataSize <= 16384 and 1 <= entryCount <= 65535, else false and
  // nothing changes. Calling it again on a created queue starts afresh.
  bool Create(int32_t dataSize, int32_t entryCount);

  // Stores the integers and the pointer; nothing behind the pointer is copied.
  bool Put(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second, int32_t third,
           void* data);
  // Copies count bytes (cut to the data size); false for count <= 0 or a
  // full queue.
  bool PutCopy(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
               int32_t third, const void* bytes, int32_t count);
  bool PutInt(int32_t value);
  bool PutData(const void* bytes, int32_t count);

  // Outputs may be null (skipped). False, outputs untouched, when empty.
  bool Get(int32_t* instanceId, int32_t* eventCode, int32_t* first, int32_t* second,
           int32_t* third, void** data);
  // Copies min(stored bytes, size) into destination; false (entry kept)
  // when empty or without a destination.
  bool GetCopy(int32_t* instanceId, int32_t* eventCode, int32_t* first, int32_t* second,
               int32_t* third, void* destination, int32_t size);
  bool GetInt(int32_t* value);
  bool GetData(void* destination, int32_t size);

  // Empties the queue (no lock: only while no other thread uses it).
  // 0 when there are no entries, else 1.
  int Clear();
  // Releases every buffer and the entries (no lock).
  void Destroy();

  // Events waiting (read under the lock).
  int32_t Waiting();

 private:
  struct Entry {
    int32_t instanceId;
    int32_t eventCode;
    int32_t first;
    int32_t second;
    int32_t third;
    void* data;
    unsigned char* buffer;
    int32_t byteCount;
  };

  void ReleaseEntries();
  // The event numbers of an entry, as a put stores them and a take hands
  // them out (null outputs skipped).
  static void StoreEvent(Entry& e, int32_t instanceId, int32_t eventCode, int32_t first,
                         int32_t second, int32_t third);
  static void LoadEvent(const Entry& e, int32_t* instanceId, int32_t* eventCode, int32_t* first,
                        int32_t* second, int32_t* third);

  cmutex* lock_;
  Entry* entries_;
  int32_t dataSize_;
  int32_t entryCount_;
  int32_t waiting_;
  int32_t writeIndex_;
  int32_t readIndex_;
  uint32_t bufferMode_;

  cqueue(const cqueue&) = delete;
  cqueue& operator=(const cqueue&) = delete;
};
