// Puts the process's current folder back where it was: for tests of code
// that moves it (folder creation, launching programs, relative paths).
#pragma once
#include <string>

class CwdGuard {
 public:
  CwdGuard();
  ~CwdGuard();  // restores, unless Restore() did already
  // Goes back now; failing to do so fails the running test.
  void Restore();

 private:
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

  std::string saved_;
  bool restored_ = false;
};
