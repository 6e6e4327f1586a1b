/*
 * Serves and times the SendMessageA round trips that the two round-trip benchmarks share.
 * MakeEchoWindow registers a class whose procedure, EchoProc, answers the plain message with
 * wParam + 1 and answers a WM_COPYDATA request by sending a WM_COPYDATA answer to the window named
 * in wParam. PlainSendBatch and CopyDataBatch time batches against the other process's echo
 * window. CopyDataBatch also checks, through g_answers, that each request brought one answer back
 * to this process's own echo window. MeasureRoundTrips interleaves the caller's baseline with both
 * batches and keeps the medians, which PrintRoundTrips reports.
 */
#include "bench/roundtrip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

// The plain message's answer is wParam + 1, so PlainSendBatch can check each result against the
// index it sent.
const UINT kPlain = WM_USER + 1;
const ULONG_PTR kRequest = 1, kAnswer = 2;  // dwData of the two WM_COPYDATA
const char kClassName[] = "bench_echo";

// CopyDataBatch reads this before and after each send; if it did not rise by exactly one, the
// answer did not arrive while that send was waiting.
long g_answers = 0;  // WM_COPYDATA answers that reached this process

LRESULT CALLBACK EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Adding one means index 0 must come back as 1, so the 0 of an unhandled message never passes
  // the check.
  if (msg == kPlain) return static_cast<LRESULT>(wParam) + 1;
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* in = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (in->dwData == kRequest) {
      // The answer goes back while the sender still waits for this send.
      char data[kRevertiveSize];
      // The copy stops at kRevertiveSize bytes, and the answer always carries the full buffer
      // size, whatever the request's size.
      memcpy(data, in->lpData, std::min<DWORD>(in->cbData, sizeof data));
      COPYDATASTRUCT out = {kAnswer, sizeof data, data};
      // C casts: a window is a pointer on Windows and a number on the bus.
      SendMessageA((HWND)wParam, WM_COPYDATA, (WPARAM)hwnd, reinterpret_cast<LPARAM>(&out));
    } else if (in->dwData == kAnswer) {
      ++g_answers;
    }
    // Nonzero marks the WM_COPYDATA as handled, for requests, answers and any other dwData alike.
    return 1;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Microseconds since the steady clock's epoch; only the difference between two calls means
// anything.
double NowUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes a copy, so the caller's order is kept. With an even count it returns the upper of the two
// middle values: 10 batches give element 5 of the sorted ten.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

HWND MakeEchoWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = EchoProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  return CreateWindowExA(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0,
                         wc.hInstance, nullptr);
}

double PlainSendBatch(HWND target, int count) {
  double start = NowUs();
  for (int i = 0; i < count; ++i) {
    if (SendMessageA(target, kPlain, static_cast<WPARAM>(i), 0) != i + 1) {
      fprintf(stderr, "wrong result at %d\n", i);
      return -1;
    }
  }
  // The per-round-trip average; count must be positive, which MeasureRoundTrips ensures because
  // its smallest batch is 1.
  return (NowUs() - start) / count;
}

double CopyDataBatch(HWND own, HWND target, int count) {
  char data[kRevertiveSize] = "IR 001 0001 '1'";
  COPYDATASTRUCT cds = {kRequest, sizeof data, data};
  double start = NowUs();
  for (int i = 0; i < count; ++i) {
    long before = g_answers;
    SendMessageA(target, WM_COPYDATA, (WPARAM)own, reinterpret_cast<LPARAM>(&cds));
    if (g_answers != before + 1) {
      fprintf(stderr, "no answer to WM_COPYDATA %d\n", i);
      return -1;
    }
  }
  return (NowUs() - start) / count;
}

bool MeasureRoundTrips(int iterations, const std::function<double(int)>& baselineBatch, HWND own,
                       HWND target, RoundTripFigures* figures) {
  const int batches = 10;
  // 20000 iterations give 10 batches of 2000 and a warm-up of 500. 5 iterations give 10 batches of
  // 1, so perBatch * batches can exceed iterations.
  const int perBatch = std::max(1, iterations / batches);
  const int warm = std::min(500, perBatch);
  // The warm-up's figures are dropped. A result of 0 or less, whether a failure or a batch too
  // short to measure, ends the measurement here and inside the loop.
  if (baselineBatch(warm) <= 0 || PlainSendBatch(target, warm) <= 0 ||
      CopyDataBatch(own, target, warm) <= 0)
    return false;
  std::vector<double> baseline, plain, copydata;
  for (int b = 0; b < batches; ++b) {
    double p = baselineBatch(perBatch);
    double m = PlainSendBatch(target, perBatch);
    double c = CopyDataBatch(own, target, perBatch);
    if (p <= 0 || m <= 0 || c <= 0) return false;
    baseline.push_back(p);
    plain.push_back(m);
    copydata.push_back(c);
  }
  figures->perBatch = perBatch;
  figures->batches = batches;
  figures->baseline = Median(baseline);
  figures->plain = Median(plain);
  figures->copydata = Median(copydata);
  return true;
}

void PrintRoundTrips(const RoundTripFigures& f, const char* baselineName, const char* plainName,
                     const char* goal) {
  printf("round trips: %d in %d alternating batches (medians shown)\n", f.perBatch * f.batches,
         f.batches);
  printf("%-50s %.2f us per round trip\n", baselineName, f.baseline);
  printf("%-50s %.2f us per round trip\n", plainName, f.plain);
  printf("%-50s %.2f us per round trip\n", "WM_COPYDATA 513 bytes answered by WM_COPYDATA 513:",
         f.copydata);
  // Divides the two medians; goal is appended as given, and the caller passes "" when it has none.
  printf("ratio %-44s %.2f%s\n", "send / ping-pong:", f.plain / f.baseline, goal);
  fflush(stdout);
}

}  // namespace bench
