/*
 * Keeps latency samples in a ring allocated once, with the oldest at first_ and count_ in use. Add
 * appends and drops the oldest when the ring is full, while also remembering the latest sample
 * apart from the window. P99 first expires samples older than WINDOW_US, then copies the rest into
 * scratch_ and partially sorts them to pick the nearest rank.
 */
#include "driver/ctallylatency.h"

#include <algorithm>

ctallylatency::ctallylatency() : ring_(new Sample[MAX_SAMPLES]) { scratch_.reserve(MAX_SAMPLES); }

void ctallylatency::Add(int64_t nowUs, int64_t latencyUs) {
  if (latencyUs < 0) latencyUs = 0;  // a clock never runs back, but a caller's might
  hasLast_ = true;
  last_ = latencyUs;
  if (count_ == MAX_SAMPLES) {
    first_ = (first_ + 1) % MAX_SAMPLES;
    --count_;
  }
  ring_[(first_ + count_) % MAX_SAMPLES] = Sample{nowUs, latencyUs};
  ++count_;
}

bool ctallylatency::Last(int64_t* latencyUs) const {
  if (hasLast_) *latencyUs = last_;
  return hasLast_;
}

void ctallylatency::Expire(int64_t nowUs) {
  while (count_ > 0 && nowUs - ring_[first_].at >= WINDOW_US) {
    first_ = (first_ + 1) % MAX_SAMPLES;
    --count_;
  }
}

bool ctallylatency::P99(int64_t nowUs, int64_t* latencyUs, int32_t* count) {
  Expire(nowUs);
  *count = count_;
  if (count_ == 0) return false;
  scratch_.clear();
  for (int32_t i = 0; i < count_; ++i) scratch_.push_back(ring_[(first_ + i) % MAX_SAMPLES].latency);
  // Nearest rank: the smallest sample with at least 99 % of them at or below it.
  const size_t rank = (static_cast<size_t>(count_) * 99 + 99) / 100;
  std::nth_element(scratch_.begin(), scratch_.begin() + (rank - 1), scratch_.end());
  *latencyUs = scratch_[rank - 1];
  return true;
}
