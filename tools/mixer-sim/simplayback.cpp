#include "tools/mixer-sim/simplayback.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mixer/kahunamessages.h"

SimPlayback::SimPlayback(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {
  size_t at = 0;
  size_t inMessages = 0;
  while (at < bytes_.size()) {
    // Noise up to the next start byte rides with the message it starts.
    size_t start = at;
    while (start < bytes_.size() && kahuna::MessageLength(bytes_[start]) == 0) ++start;
    if (start == bytes_.size()) break;
    const size_t end = start + static_cast<size_t>(kahuna::MessageLength(bytes_[start]));
    if (end > bytes_.size()) break;
    ends_.push_back(end);
    ++messages_;
    inMessages += end - start;
    at = end;
  }
  if (at < bytes_.size()) ends_.push_back(bytes_.size());
  stray_ = bytes_.size() - inMessages;
}

bool SimPlayback::Load(const std::string& path, std::vector<unsigned char>* bytes,
                       std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = strerror(errno);
    return false;
  }
  bytes->clear();
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + n);
  // A folder opens on some systems and fails only here.
  const bool failed = ferror(file) != 0;
  const int readError = errno;
  fclose(file);
  if (failed) {
    *error = strerror(readError);
    return false;
  }
  return true;
}

size_t SimPlayback::PiecesDue(int64_t elapsedUs, int rate) const {
  if (rate <= 0) return ends_.size();
  if (elapsedUs < 0) return 0;
  // Piece i is due once i <= elapsed * rate, the inverse of DueUs; whole
  // seconds and the rest apart, so that a run of weeks cannot overflow.
  const uint64_t us = static_cast<uint64_t>(elapsedUs), r = static_cast<uint64_t>(rate);
  const uint64_t due = us / 1000000u * r + us % 1000000u * r / 1000000u + 1u;
  return due < ends_.size() ? static_cast<size_t>(due) : ends_.size();
}

size_t SimPlayback::BytesDue(int64_t elapsedUs, int rate) const {
  const size_t pieces = PiecesDue(elapsedUs, rate);
  return pieces == 0 ? 0 : ends_[pieces - 1];
}

int64_t SimPlayback::DueUs(size_t piece, int rate) {
  if (rate <= 0) return 0;
  // Rounded up, so that a piece is never reported due before PiecesDue
  // counts it.
  const uint64_t r = static_cast<uint64_t>(rate);
  return static_cast<int64_t>((static_cast<uint64_t>(piece) * 1000000u + r - 1) / r);
}
