/*
 * Runs helper programs for the end-to-end tests and watches their output. The constructor spawns a
 * child in its own process group, with its stdin and stdout on pipes, and starts a reader thread
 * that splits stdout into time-stamped lines under a mutex. The wait methods block on a condition
 * variable that the reader signals, from a caller-chosen line index, until a match, end of output
 * or timeout. Free helpers cover shell commands, polling, temporary folders and loopback ports.
 */
#include "tests/e2e/childprocess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env,
                           const std::string& stderrPath, const std::string& workDir) {
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of any later child; the dup2 file actions below
  // give this child plain descriptors 0 and 1.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  // Builds the child's environment from the parent's, with each entry of env overriding one of the
  // same name; the map emits the entries sorted by name.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const char* eq = strchr(*e, '=');
    if (eq) all[std::string(*e, eq - *e)] = eq + 1;
  }
  for (const auto& kv : env) all[kv.first] = kv.second;
  std::vector<std::string> envText;
  for (const auto& kv : all) envText.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp, args;
  for (auto& s : envText) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  // The copy gives execv-style char* pointers into strings that outlive the spawn call.
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(&s[0]);
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // A non-GNU extension that changes into workDir before the exec.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Own process group, so that a test can end the child and whatever it starts.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a path to the program.
  int rc = posix_spawn(&pid, args[0], &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The parent closes the child's ends, so the reader sees end of file once the child and its
  // inheritors have closed stdout, and the child sees end of file after CloseInput.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  pid_ = pid;
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  // Only a spawned child gets a reader; after any failure above pid_ stays unset and every method
  // sees no process.
  reader_ = std::thread(&ChildProcess::ReadLoop, this);
}

ChildProcess::~ChildProcess() {
  // Order matters: killing the child ends its stdout so the reader's read returns and the join can
  // finish; stdoutFd_ is closed only after the join, so the reader never reads a closed
  // descriptor.
  if (pid_ > 0 && !exited_) Kill();
  if (stdinFd_ >= 0) close(stdinFd_);
  if (reader_.joinable()) reader_.join();
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

void ChildProcess::ReadLoop() {
  std::string partial;
  char buf[4096];
  for (;;) {
    ssize_t n = read(stdoutFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Every line completed by one read gets the same time stamp, the moment that read returned.
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mu_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        lines_.push_back(partial);
        lineTimes_.push_back(now);
        partial.clear();
      } else {
        partial += buf[i];
      }
    }
    cv_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mu_);
  // A last line without a newline is still kept when the output ends.
  if (!partial.empty()) {
    lines_.push_back(partial);
    lineTimes_.push_back(std::chrono::steady_clock::now());
  }
  eof_ = true;
  cv_.notify_all();
}

int ChildProcess::WaitLineIf(const std::function<bool(const std::string&)>& pred, int timeoutMs,
                             int from) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mu_);
  // Returns the index of the first matching line at or after from, or -1 on end of output or
  // timeout; a line that arrived before the end is still found.
  size_t next = from < 0 ? 0 : from;
  for (;;) {
    for (; next < lines_.size(); ++next)
      if (pred(lines_[next])) return static_cast<int>(next);
    if (eof_) return -1;
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last scan after the timeout catches lines added while this thread waited for the lock.
      for (; next < lines_.size(); ++next)
        if (pred(lines_[next])) return static_cast<int>(next);
      return -1;
    }
  }
}

int ChildProcess::WaitLine(const std::string& needle, int timeoutMs, int from) {
  return WaitLineIf([&](const std::string& l) { return l.find(needle) != std::string::npos; },
                    timeoutMs, from);
}

bool ChildProcess::WaitCount(const std::string& needle, int count, int timeoutMs, int from) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    int seen = 0;
    // Counts again from the start on each wake-up, so repeats of the needle each count; for
    // example, count 3 needs three matching lines at or after from.
    for (size_t i = from < 0 ? 0 : from; i < lines_.size(); ++i)
      if (lines_[i].find(needle) != std::string::npos) ++seen;
    if (seen >= count) return true;
    if (eof_) return false;
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
}

std::vector<std::string> ChildProcess::Lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

std::chrono::steady_clock::time_point ChildProcess::LineTime(int index) const {
  std::lock_guard<std::mutex> lock(mu_);
  // An index out of range yields a default time point rather than failing.
  if (index < 0 || index >= static_cast<int>(lineTimes_.size())) return {};
  return lineTimes_[index];
}

int ChildProcess::LineCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(lines_.size());
}

int ChildProcess::CountLines(const std::string& needle, int from) const {
  std::lock_guard<std::mutex> lock(mu_);
  int seen = 0;
  for (size_t i = from < 0 ? 0 : from; i < lines_.size(); ++i)
    if (lines_[i].find(needle) != std::string::npos) ++seen;
  return seen;
}

bool ChildProcess::Send(const std::string& line) {
  if (stdinFd_ < 0) return false;
  std::string text = line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // Loops because write may take only part of the text; a failure or zero write reports false.
    ssize_t n = write(stdinFd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (stdinFd_ >= 0) close(stdinFd_);
  stdinFd_ = -1;
}

int ChildProcess::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // A reaped child cannot be waited for again, so its stored status is returned; a timeout of 0
  // checks once without waiting.
  if (exited_) return exitStatus_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // A child ended by a signal reports 128 plus the signal number, as shells do; for example,
      // SIGKILL (9) gives 137.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitStatus_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    usleep(5000);
  }
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || exited_) return;
  // The negative pid reaches the whole process group set at spawn, so whatever the child started
  // dies with it.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  WaitExit(10000);
}

std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // The status is -1 both when popen fails and when the command ended by signal.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool CaptureCommand(const std::string& cmd, std::string* out) {
  out->clear();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out->append(chunk, n);
  int status = pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  fprintf(stderr, "%s: exit status %d\n", cmd.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return false;
}

std::string ShellQuote(const std::string& s) { return "'" + s + "'"; }

// Polls every 10 ms; done is checked before the deadline, so a timeout of 0 still checks once.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(10000);
  }
}

std::string MakeTempDir(const std::string& tag) {
  const char* base = getenv("TMPDIR");
  // Uses TMPDIR when it is set and not empty, else /tmp; mkdtemp fills in the XXXXXX, and an empty
  // result means it failed.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zv-" + tag + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

int FreeTcpPort() {
  // Binding to port 0 makes the kernel pick a free loopback port, read back with getsockname; -1
  // means no port was found.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = -1;
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}
