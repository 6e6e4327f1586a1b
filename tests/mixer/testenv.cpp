#include "testenv.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/events.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

struct TestEnvironment {
  std::string root;
  TestEnvironment() {
    char pattern[] = "/tmp/zv-mixer-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    root = made;
    mkdir((root + "/prefix").c_str(), 0700);
    mkdir((root + "/bus").c_str(), 0700);
    mkdir((root + "/home").c_str(), 0700);
    setenv("ZELVANOR_PREFIX", (root + "/prefix").c_str(), 1);
    setenv("ZELVANOR_BUS", (root + "/bus").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
  }
  ~TestEnvironment() {
    if (chdir("/") == 0) nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

TestEnvironment& Environment() {
  static TestEnvironment env;
  return env;
}

const bool g_ready = (Environment(), true);

}  // namespace

const std::string& MixerTestRoot() { return Environment().root; }

std::vector<std::string> CaptureTraceLines(const std::function<void()>& fn) {
  fflush(stderr);
  const std::string path = MixerTestRoot() + "/trace-capture.txt";
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  fn();
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::string text;
  lseek(file, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(file, buffer, sizeof(buffer))) > 0) text.append(buffer, n);
  close(file);

  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int32_t EventRecorder::OnCallback(int32_t instanceId, int32_t eventCode, int32_t first,
                                  int32_t second, int32_t third, void* data) {
  RecordedEvent e;
  e.instanceId = instanceId;
  e.code = eventCode;
  e.first = first;
  e.second = second;
  e.third = third;
  e.hasData = data != nullptr;
  if (data != nullptr) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    switch (eventCode) {
      case EV_KAHUNA_STB:
      case EV_KAHUNA_BTB:
      case EV_KAHUNA_OUTPUT:
      case EV_TCP_DATA:
        if (first > 0) e.bytes.assign(bytes, bytes + first);
        break;
      case EV_TCP_ACCEPTED:
      case EV_TCP_REFUSED:
      case EV_TCP_FAILED:
        e.text = static_cast<const char*>(data);
        break;
      default:
        break;
    }
  }
  events.push_back(e);
  if (onEvent) onEvent(e);
  return 0;
}

std::vector<int32_t> EventRecorder::Codes() const {
  std::vector<int32_t> codes;
  for (const RecordedEvent& e : events) codes.push_back(e.code);
  return codes;
}

int EventRecorder::Count(int32_t code) const {
  int n = 0;
  for (const RecordedEvent& e : events) n += e.code == code ? 1 : 0;
  return n;
}
