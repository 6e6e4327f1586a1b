// Throughput of the mixer stream framer, in MB/s, with capture off and on,
// beside a plain memcpy of the same bytes in the same chunks in the same run.
//
//   bench_framer [megabytes] [chunk bytes]     (defaults: 64 and 4096)
//
// The stream is realistic: mostly STB and BTB messages with a little noise
// between them. Capture writes to /dev/null, so the figure is the framer's
// cost of one buffered single-character write per byte, not the disk's (NUL
// on Windows).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mixer/ckahuna.h"
#include "mixer/kahunamessages.h"

namespace {

typedef std::chrono::steady_clock Clock;

class Counter : public ccallback {
 public:
  int32_t OnCallback(int32_t, int32_t, int32_t first, int32_t, int32_t, void* data) override {
    ++messages;
    checksum += static_cast<const unsigned char*>(data)[first - 1];
    return 0;
  }
  long messages = 0;
  unsigned long checksum = 0;
};

std::vector<unsigned char> MakeStream(size_t size) {
  std::vector<unsigned char> s;
  s.reserve(size + kahuna::MAX_LENGTH);
  std::mt19937 random(42);
  unsigned char m[kahuna::MAX_LENGTH];
  while (s.size() < size) {
    const int pick = random() % 10;
    int n;
    if (pick < 5) {
      n = kahuna::BuildStb(m, 1, 0, random() % 120, random() & 1);
    } else if (pick < 9) {
      n = kahuna::BuildBtb(m, random() % 6, random() % 10, random() % 4, 1, 0, random() % 120,
                           random() & 1);
    } else {
      n = kahuna::BuildOutputStatus(m, random() % 6, random() % 8, random() & 1);
    }
    s.insert(s.end(), m, m + n);
    if (random() % 8 == 0) s.push_back(0x55);  // a stray byte now and then
  }
  s.resize(size);
  return s;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? atol(argv[1]) : 64;
  const long chunk = argc > 2 ? atol(argv[2]) : 4096;
  if (megabytes <= 0 || chunk <= 0) {
    fprintf(stderr, "usage: bench_framer [megabytes > 0] [chunk bytes > 0]\n");
    return 2;
  }
  const size_t size = static_cast<size_t>(megabytes) * 1024 * 1024;
  const std::vector<unsigned char> stream = MakeStream(size);
  std::vector<unsigned char> copy(static_cast<size_t>(chunk));
  const double mb = static_cast<double>(size) / (1024.0 * 1024.0);

  // memcpy of the same chunks, as the floor of what handling bytes costs.
  Clock::time_point start = Clock::now();
  unsigned long sink = 0;
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < static_cast<size_t>(chunk) ? size - at : chunk;
    memcpy(copy.data(), stream.data() + at, n);
    sink += copy[n - 1];
  }
  const double copySeconds = Seconds(start);

  Counter plain;
  ckahuna framer(&plain);
  start = Clock::now();
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < static_cast<size_t>(chunk) ? size - at : chunk;
    framer.ProcessData(stream.data() + at, static_cast<int32_t>(n));
  }
  const double plainSeconds = Seconds(start);

  Counter captured;
  ckahuna capturing(&captured);
#ifdef _WIN32
  const char* const nullDevice = "NUL";
#else
  const char* const nullDevice = "/dev/null";
#endif
  FILE* devnull = fopen(nullDevice, "wb");
  if (devnull == nullptr) {
    perror(nullDevice);
    return 1;
  }
  capturing.SetCaptureFile(devnull);
  start = Clock::now();
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < static_cast<size_t>(chunk) ? size - at : chunk;
    capturing.ProcessData(stream.data() + at, static_cast<int32_t>(n));
  }
  fflush(devnull);
  const double captureSeconds = Seconds(start);
  fclose(devnull);

  printf("framer benchmark: %.0f MB in chunks of %ld bytes, %ld messages\n", mb, chunk,
         plain.messages);
  printf("  memcpy               %10.1f MB/s\n", mb / copySeconds);
  printf("  framer, capture off  %10.1f MB/s\n", mb / plainSeconds);
  printf("  framer, capture on   %10.1f MB/s\n", mb / captureSeconds);
  if (plain.messages != captured.messages || plain.checksum != captured.checksum) {
    fprintf(stderr, "capture changed the framing\n");
    return 1;
  }
  return sink == 0xFFFFFFFF ? 3 : 0;  // keeps the copy from being optimised away
}
