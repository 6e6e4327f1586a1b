// The tally at a glance: which sources are on air now and how late the tally
// is, shown a few times a second at most (a flood of changes must not become
// a flood of repaints) and written to the log once a minute while logging.
//
// The latency of a change runs from the read of the mixer bytes that
// completed its message (stamped as the transport hands them over) to the
// return of its revertive, when the CSI client has taken it.
#include <chrono>
#include <string>

#include "driver/cdriver.h"
#include "driver/ctallylatency.h"
#include "support/clogfile.h"
#include "support/textutil.h"

namespace {

// The window's field has room for about 60 characters; the log takes the
// whole list.
const size_t SHOWN_SOURCES_TEXT = 24;

std::string Millis(int64_t us) {
  char text[32];
  if (us < 100000)
    FormatText(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
  else
    FormatText(text, sizeof text, "%lld ms", static_cast<long long>((us + 500) / 1000));
  return text;
}

}  // namespace

int64_t cdriver::NowUs() {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  return us > 0 ? us : 1;  // 0 stands for "not stamped"
}

void cdriver::MeasureChange() {
  onAirChanged_ = true;
  const int64_t readAt = engine_->ChunkReadAt();
  if (readAt == 0) return;  // not caused by mixer bytes
  const int64_t now = NowUs();
  latency_->Add(now, now - readAt);
}

// "5, 41", every source when `limit` is 0, else as many as fit in `limit`
// characters and how many more there are.
std::string cdriver::OnAirList(size_t limit) const {
  std::string list;
  int more = 0;
  for (int s = 1; s <= ctallyengine::SOURCE_SLOTS; ++s) {
    if (!engine_->SourceOnAir(s)) continue;
    const std::string number = std::to_string(s);
    if (limit != 0 && !list.empty() && list.size() + 2 + number.size() > limit) {
      ++more;
      continue;
    }
    if (!list.empty()) list += ", ";
    list += number;
  }
  if (list.empty()) return "none";
  if (more > 0) list += " +" + std::to_string(more) + " more";
  return list;
}

void cdriver::OnTallyTick() {
  if (!engine_) return;
  ++tallyTicks_;
  // A minute is a whole number of seconds (TALLY_LOG_TICKS is a multiple of
  // TALLY_FIGURE_TICKS).
  const bool minute = tallyTicks_ % TALLY_LOG_TICKS == 0;
  const bool second = tallyTicks_ % TALLY_FIGURE_TICKS == 0;
  if (!onAirChanged_ && !second) return;
  onAirChanged_ = false;

  int64_t last = 0;
  const bool hasLast = latency_->Last(&last);
  // The percentile needs a partial sort of up to a minute of samples: once
  // a second is enough for a figure of the last minute.
  if (second || !p99Known_) p99Known_ = latency_->P99(NowUs(), &p99Us_, &p99Count_);

  std::string latency = "Latency -";
  if (hasLast)
    latency =
        "Latency " + Millis(last) + ", p99 " + (p99Known_ ? Millis(p99Us_) : std::string("-"));
  const std::string shown = "On air: " + OnAirList(SHOWN_SOURCES_TEXT) + " | " + latency;
  if (shown != tallyShown_) {
    tallyShown_ = shown;
    if (view_) view_->ShowTally(shown.c_str());
  }

  if (!minute || !log_) return;
  std::string line = "Tally: on air " + OnAirList(0) + "; latency ";
  if (!hasLast)
    line += "not measured yet";
  else if (!p99Known_)
    line += "last " + Millis(last) + ", no change in the last minute";
  else
    line += "last " + Millis(last) + ", p99 " + Millis(p99Us_) + " over " +
            std::to_string(p99Count_) + " change" + (p99Count_ == 1 ? "" : "s") +
            " in the last minute";
  LogLine(line.c_str());
}
