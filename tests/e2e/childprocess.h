// A program started by a test: its standard output is collected line by line
// on a reader thread so that a test can wait for a line with a time limit
// (never a fixed sleep), its standard input can be written, and its exit
// status read.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
 public:
  // env: variables added to (or replacing those of) this process's
  // environment. stderrPath: where the child's standard error goes ("" keeps
  // this process's). workDir: the child's working directory ("" keeps this
  // process's).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& stderrPath = "", const std::string& workDir = "");
  ~ChildProcess();  // kills the child if it still runs

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Waits until a line from index `from` on contains `needle` (or matches the
  // predicate); returns its index, or -1 after timeoutMs.
  int WaitLine(const std::string& needle, int timeoutMs, int from = 0);
  int WaitLineIf(const std::function<bool(const std::string&)>& pred, int timeoutMs, int from = 0);
  // Waits until `count` lines from `from` on contain `needle`; true when reached.
  bool WaitCount(const std::string& needle, int count, int timeoutMs, int from = 0);
  std::vector<std::string> Lines() const;
  // When line `index` arrived (read from the pipe), for measurements.
  std::chrono::steady_clock::time_point LineTime(int index) const;
  int LineCount() const;
  int CountLines(const std::string& needle, int from = 0) const;

  bool Send(const std::string& line);  // writes line + "\n" to the child's stdin
  void CloseInput();

  // Waits for the child to end; returns its exit status, 128+signal when it
  // was killed, or -1 after timeoutMs (the child keeps running).
  int WaitExit(int timeoutMs);
  void Signal(int sig);
  void Kill();  // SIGKILL and reap

 private:
  void ReadLoop();

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int exitStatus_ = -1;
  bool exited_ = false;
  std::thread reader_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::steady_clock::time_point> lineTimes_;
  bool eof_ = false;
};

// Runs a shell command and returns its standard output (trailing newline
// removed); status receives the exit status when given.
std::string RunCommand(const std::string& cmd, int* status = nullptr);
// Runs a shell command; true when it ends with status 0, else false after
// saying the command and its status on standard error. `out` receives its
// standard output whole.
bool CaptureCommand(const std::string& cmd, std::string* out);
// `s` in single quotes for the shell (s must hold no single quote).
std::string ShellQuote(const std::string& s);
// Polls `done` every few milliseconds until it is true or timeoutMs passed.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// A fresh temporary directory (removed by the caller if wanted).
std::string MakeTempDir(const std::string& tag);
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();
