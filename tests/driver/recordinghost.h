// What a driver under test runs in: a loop whose timers fire only when the
// test says so, and a view that records what the driver showed. Work the
// driver runs soon waits until RunPending or Pump; Pump also turns the port
// layer's plain loop, which serves the driver's sockets and windows.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/cdriverloop.h"
#include "driver/cdriverview.h"

struct ShownMessageBox {
  std::string text;
  std::string caption;
  bool fault;
};

class recordinghost final : public cdriverloop, public cdriverview {
 public:
  // --- the loop
  void StartTimer(int intervalMs, std::function<void()> tick) override;
  void RunSoon(std::function<void()> work) override;

  // Fires every timer of this interval once; returns how many there were.
  int Tick(int intervalMs);
  // Runs the work queued to run soon, and what that work queues in turn.
  void RunPending();
  // Runs pending work and the plain loop until done() holds (true) or
  // timeoutMs has passed (false).
  bool Pump(const std::function<bool()>& done, int timeoutMs = 10000);
  // How often the driver asked for work to run soon.
  int RunSoonCalls() const { return runSoonCalls_; }

  // --- the view; message boxes and leaving also go to standard error, where
  // a death test can look for them
  void ShowLine(const char* text) override { lines.push_back(text); }
  void ShowConnection(bool connected) override { connections.push_back(connected); }
  void ShowTitle(const char* text) override { titles.push_back(text); }
  void ShowTally(const char* text) override { tallies.push_back(text); }
  void ShowSwitches(const cdriverswitches& shown) override { switches.push_back(shown); }
  void ShowMessageBox(const char* text, const char* caption, bool fault) override;
  void Leaving() override;

  bool HasLine(const std::string& line) const;
  // Lines from `from` on that contain `part`.
  std::vector<std::string> LinesWith(const std::string& part, size_t from = 0) const;

  std::vector<std::string> lines;
  std::vector<bool> connections;
  std::vector<std::string> titles;
  std::vector<std::string> tallies;
  std::vector<cdriverswitches> switches;
  std::vector<ShownMessageBox> boxes;
  int leaving = 0;

 private:
  std::vector<std::pair<int, std::function<void()>>> timers_;
  std::vector<std::function<void()>> pending_;
  int runSoonCalls_ = 0;
};
