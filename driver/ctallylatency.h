// How late the tally is: from the read of the mixer bytes that completed a
// message to the return of the revertive that message caused (the CSI
// client has taken it). The driver adds one sample per published change; the
// window shows the latest and the 99th percentile of the last minute, and the
// log gets the same once a minute.
//
// The samples of the last minute wait in a ring made once: a flood of
// changes costs no allocation, and past MAX_SAMPLES in one minute the oldest
// go first, so the percentile is then that of the latest MAX_SAMPLES changes.
// Times are microseconds on the caller's clock, so that tests set the clock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class ctallylatency {
 public:
  enum : int64_t { WINDOW_US = 60 * 1000 * 1000 };
  enum { MAX_SAMPLES = 65536 };

  ctallylatency();

  // A change published at `nowUs` that took `latencyUs`.
  void Add(int64_t nowUs, int64_t latencyUs);
  // The latest sample ever added; false before the first.
  bool Last(int64_t* latencyUs) const;
  // The 99th percentile (nearest rank) of the samples added within
  // WINDOW_US before `nowUs`, and how many there were; false when none.
  // Forgets the older samples.
  bool P99(int64_t nowUs, int64_t* latencyUs, int32_t* count);

 private:
  struct Sample {
    int64_t at;
    int64_t latency;
  };
  void Expire(int64_t nowUs);

  std::unique_ptr<Sample[]> ring_;
  int32_t first_ = 0;  // the oldest sample
  int32_t count_ = 0;
  bool hasLast_ = false;
  int64_t last_ = 0;
  // Room for the percentile's partial sort, made once.
  std::vector<int64_t> scratch_;

  ctallylatency(const ctallylatency&) = delete;
  ctallylatency& operator=(const ctallylatency&) = delete;
};
