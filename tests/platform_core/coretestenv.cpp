#include "coretestenv.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/paths.h"

namespace {

// nftw callback: a nonzero result from remove stops the walk there.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

void coretest::SetUp() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvcore-XXXXXX";
  // mkdtemp replaces the XXXXXX inside the string itself, hence the writable buffer.
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  root_ = pattern;
  char cwd[4096];
  // Falls back to "/" when getcwd fails, so TearDown always has somewhere to return to.
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  MakeDirs(root_ + "/home");
  MakeDirs(root_ + "/bus");
  setenv("ZELVANOR_PREFIX", prefix().c_str(), 1);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("ZELVANOR_BUS", (root_ + "/bus").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  // Runs after the setenv calls, so the prefix is worked out again from the new variables.
  port::ResetPrefixForTests();
}

void coretest::TearDown() {
  if (chdir(old_cwd_.c_str()) != 0) {
    ADD_FAILURE() << "cannot return to " << old_cwd_;
  }
  port::ResetPrefixForTests();
  if (!root_.empty()) {
    // Read-only folders left by a test must not keep their contents.
    nftw(root_.c_str(), [](const char* p, const struct stat* st, int flag, struct FTW*) {
      // The first walk makes every directory 0700 so the second can delete entries inside folders
      // a test left read-only; FTW_PHYS keeps both walks off symlink targets.
      if (flag == FTW_D || flag == FTW_DP) chmod(p, 0700);
      return 0;
    }, 16, FTW_PHYS);
    // FTW_DEPTH visits the contents before their directory, so each directory is already empty
    // when it is removed.
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

std::string coretest::ReadNative(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = static_cast<bool>(in);
  std::ostringstream ss;
  ss << in.rdbuf();
  // A file that cannot be opened gives an empty string, with *exists set to false.
  return in ? ss.str() : std::string();
}

void coretest::WriteNative(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT here returns only from WriteNative, not from the calling test.
  ASSERT_TRUE(static_cast<bool>(out)) << path;
}

void coretest::MakeDirs(const std::string& path) {
  // Creates every prefix that ends before a '/', then the full path, ignoring errors such as an
  // existing folder: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty prefix before a
  // leading '/'.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}
