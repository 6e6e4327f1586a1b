// The CSI client's part of the conversation with drivers, for tests and for
// a person at a terminal: answers announces, accepts registrations, answers
// every wrapped message, prints one decoded line for every message it
// receives and sends commands given as lines of text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bncs/ccopydataendpoint.h"
#include "platform/window.h"

#ifdef _WIN32
// mingw's compiler checks "printf" formats against the Microsoft run time;
// C++ programs there print through mingw's own C99 printf, so check that.
#define STANDIN_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define STANDIN_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

class cstandin {
 public:
  // out: where the lines go (flushed after each one).
  cstandin(int workstation, FILE* out);
  ~cstandin();

  // Creates the stand-in's window (and with it its place on the bus).
  bool Create();
  HWND GetWindow() const { return window_; }
  // A window handle as the number the lines show: on Linux the handle is
  // that number, on Windows a pointer whose value fits in 32 bits.
  static unsigned HandleNumber(HWND hwnd) { return (unsigned)(uintptr_t)hwnd; }
  HWND GetDriverWindow() const;
  int GetRegisteredDevice() const { return device_; }

  // On receiving the wrapped message `message`, print its line and then
  // stop answering forever (to test a peer that disappears mid-send).
  void SetHangOn(int message) { hangOn_ = message; }

  // Counts revertives (2187 and 2188) instead of printing a line for each,
  // so that a long run keeps a small log; "count" prints the totals.
  void SetCountRevertives(bool on) { countRevertives_ = on; }

  // Runs one command line (see Usage()). Returns false for "quit".
  bool Execute(const std::string& line);
  // Prints a line and flushes.
  void Print(const char* format, ...) STANDIN_PRINTF(2, 3);

  static const char* Usage();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleCopyData(HWND sender, const COPYDATASTRUCT* cds);
  void RememberDriver(HWND hwnd);
  HWND FindDriverByLowWord(WPARAM low) const;
  bool NeedTarget(HWND* target);

  int workstation_;
  FILE* out_;
  HWND window_;
  ccopydataendpoint wire_;
  HWND registered_;    // window of the driver that registered last
  int device_;         // its device number
  HWND announced_;     // window that announced last
  std::vector<HWND> drivers_;
  int hangOn_;
  int pendingForm_;    // form of the wrapped message being handed back to us
  DWORD pendingSize_;
  int pendingMessage_;
  bool countRevertives_ = false;
  unsigned long long revertives_ = 0;  // every 2187 and 2188 received
  unsigned long long published_ = 0;   // of those, 2187 with parameter 0
};
