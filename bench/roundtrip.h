// What the two SendMessageA round-trip benchmarks share (bench_bus_roundtrip
// over the Linux bus, bench_sendmessage on Windows or Wine): the echo window
// the other process serves, the timed batches of plain sends and of
// WM_COPYDATA answered by WM_COPYDATA, and the alternating measurement
// against a baseline ping-pong. Only starting the other process and the
// baseline differ by system.
#pragma once
#include <functional>
#include <vector>

#include "platform/window.h"

namespace bench {

const unsigned kSendFrame = 44;       // the bus's kind-1 frame without data
const unsigned kResultFrame = 16;     // the bus's kind-2 frame
const DWORD kRevertiveSize = 513;     // a wrapped message in text form

double NowUs();
double Median(std::vector<double> v);

// A top-level window that is never shown, as the driver's and the CSI
// client's are. It answers WM_USER + 1 with wParam + 1, and a WM_COPYDATA
// request by sending a WM_COPYDATA of the same size back to the sender's
// window before it returns, as a wrapped message is answered by a wrapped
// 2984; answers that reach it are counted.
HWND MakeEchoWindow();

// Microseconds per round trip over `count` round trips; negative on failure.
double PlainSendBatch(HWND target, int count);
double CopyDataBatch(HWND own, HWND target, int count);

struct RoundTripFigures {
  int perBatch = 0;
  int batches = 0;
  double baseline = 0, plain = 0, copydata = 0;  // medians of the batches
};

// Measures the baseline, the plain send and the WM_COPYDATA exchange in
// alternating batches after a warm-up, so that a busy moment of the machine
// falls on all alike. False when any batch failed.
bool MeasureRoundTrips(int iterations, const std::function<double(int)>& baselineBatch, HWND own,
                       HWND target, RoundTripFigures* figures);

// Prints the figures with the baseline's and the plain send's names.
void PrintRoundTrips(const RoundTripFigures& figures, const char* baselineName,
                     const char* plainName, const char* goal);

}  // namespace bench
