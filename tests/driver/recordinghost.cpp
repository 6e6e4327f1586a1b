/*
 * The driver's loop and view, standing in for the real ones: timers are only stored until Tick
 * fires those of one interval, work run soon is queued until RunPending, and every view call is
 * appended to a public vector. Pump combines RunPending with turns of the plain loop and never
 * fires a timer itself.
 */
#include "tests/driver/recordinghost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/mainloop.h"

void recordinghost::StartTimer(int intervalMs, std::function<void()> tick) {
  timers_.emplace_back(intervalMs, std::move(tick));
}

void recordinghost::RunSoon(std::function<void()> work) {
  ++runSoonCalls_;
  pending_.push_back(std::move(work));
}

int recordinghost::Tick(int intervalMs) {
  int fired = 0;
  // By index: a tick may start a timer of its own.
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].first != intervalMs) continue;
    // Copied before the call: a tick that starts a timer can reallocate timers_, which would leave
    // a reference dangling. A timer started with the same interval fires in this same Tick.
    std::function<void()> tick = timers_[i].second;
    tick();
    ++fired;
  }
  return fired;
}

void recordinghost::RunPending() {
  while (!pending_.empty()) {
    std::vector<std::function<void()>> work;
    // Swapping empties pending_ first, so work that queues more work adds it to a fresh list,
    // which the while then runs.
    work.swap(pending_);
    for (const std::function<void()>& w : work) w();
  }
}

bool recordinghost::Pump(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    RunPending();
    // done() is checked before the time-out, so a condition that already holds returns true even
    // with timeoutMs 0.
    if (done()) return true;
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    // Each turn waits at most 50 ms, so work queued by socket handlers runs soon: with 120 ms
    // left, the turns are 50, 50 and then about 20 ms.
    port::GetPlainLoop().RunOnce(static_cast<int>(std::min<long long>(left, 50)));
  }
}

void recordinghost::ShowMessageBox(const char* text, const char* caption, bool fault) {
  boxes.push_back({text, caption, fault});
  fprintf(stderr, "message box \"%s\", %s: %s\n", caption, fault ? "fault" : "plain", text);
  fflush(stderr);
}

void recordinghost::Leaving() {
  ++leaving;
  fprintf(stderr, "view: leaving\n");
  fflush(stderr);
}

bool recordinghost::HasLine(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> recordinghost::LinesWith(const std::string& part, size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(part) != std::string::npos) out.push_back(lines[i]);
  return out;
}
