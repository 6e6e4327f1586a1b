// What the driver shows, and to whom: the window in the program, a recorder
// in tests, nothing at all in a headless run. The driver decides; the view
// only shows what it is told, in the order it is told.
#pragma once

struct cdriverswitches {
  bool diagnostics = false;
  bool logging = false;
  bool capture = false;
  bool meBanks = false;
};

class cdriverview {
 public:
  virtual ~cdriverview() {}
  // A line for the message list (the driver has written it to the log).
  virtual void ShowLine(const char* text) = 0;
  // The mixer connection as the driver sees it.
  virtual void ShowConnection(bool connected) = 0;
  // The window title: driver, version, workstation, device, mixer, mode.
  virtual void ShowTitle(const char* title) = 0;
  // The sources on air now and how late the tally is, as one short text
  // ("On air: 5, 41 | Latency 0.4 ms, p99 1.2 ms"); told only when it
  // changes.
  virtual void ShowTally(const char* text) = 0;
  // The four switches as they now stand.
  virtual void ShowSwitches(const cdriverswitches& switches) = 0;
  // A message the user must acknowledge; returns once the user has. A fault
  // (`fault`) is shown as a notice with its icon; a plain message without.
  virtual void ShowMessageBox(const char* text, const char* caption, bool fault) = 0;
  // The driver is about to end the process: the view's last chance to keep
  // what is its own (the window position).
  virtual void Leaving() = 0;
};
