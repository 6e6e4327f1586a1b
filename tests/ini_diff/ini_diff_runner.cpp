// Runs tables of private-profile (INI) cases against the INI functions of the
// system it was built for, and prints one normalised line per call, so that
// the output of the Linux build (the port layer) and of the Windows build
// (kernel32, run under Wine) can be compared line by line.
//
//   ini_diff_runner [--dir FOLDER] TABLE.json...
//
// A table has the form of the recorded reference cases: every case names a
// path under c:\probe, the file's starting bytes (or null: no file) and its
// calls. Each case runs in a folder of its own inside a fresh run folder
// (under FOLDER, or the system's temporary folder), so the path passed to
// the calls is an absolute native path and no file name is used twice in a
// process: a layer that caches parsed files cannot show an earlier case's
// file.
//
// Output, one line per case start and one per call, fields separated by tabs:
//   <case> init   file=<bytes>
//   <case>#<n>    <call with its arguments>   ret=<n>   buf=<bytes>   file=<state>
// <bytes> is a quoted string with every byte outside printable ASCII, '"' and
// '\' written as \xHH. buf holds what a call put in the buffer: for a keyed
// read the first min(size, ret+1, touched) bytes, for lists the first
// min(size, ret+2, touched), where touched is one past the last byte changed
// in a buffer filled with 0xAA (overrun=<n> follows when that is past the
// end). file is the file after the call: "same" when the call left its bytes
// as they were, "none" when there is no file, else its bytes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "minijson.h"
#include "platform/profile.h"

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char kSep = '\\';
bool NewFolder(const std::string& path) { return _mkdir(path.c_str()) == 0; }
void RemoveFolder(const std::string& path) { _rmdir(path.c_str()); }
std::string TempFolder() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  std::string t = (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string("C:\\");
  if (t.back() == '\\') t.pop_back();
  return t;
}
unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
const char kSep = '/';
bool NewFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
void RemoveFolder(const std::string& path) { rmdir(path.c_str()); }
std::string TempFolder() {
  const char* t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  if (IsFolder(path)) return false;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
  fclose(f);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  char tmp[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      snprintf(tmp, sizeof tmp, "\\x%02x", c);
      out += tmp;
    }
  }
  return out + "\"";
}

std::string Arg(const minijson& v) {
  if (v.is_null()) return "NULL";
  if (v.type() == minijson::kNumber) return std::to_string(v.number());
  return Quoted(v.str());
}

const char* Ptr(const minijson& v) { return v.is_null() ? nullptr : v.str().c_str(); }

// The case's path "c:\probe\rest" as a native path inside the case folder.
std::string NativePath(const std::string& folder, const std::string& path) {
  const std::string root = "c:\\probe";
  std::string rest = path.size() >= root.size() && path.compare(0, root.size(), root) == 0
                         ? path.substr(root.size())
                         : "\\" + path;
  for (char& c : rest) {
    if (c == '\\' || c == '/') c = kSep;
  }
  return folder + rest;
}

// Makes one call and returns its line without the case name.
std::string Run(const minijson& op, const std::string& file, const std::string& folder) {
  const std::string kind = op["op"].str();
  std::string line;
  if (kind == "directory_exists") {
    const std::string dir = NativePath(folder, op["path"].str());
    return kind + "(" + Arg(op["path"]) + ")\tret=" + (IsFolder(dir) ? "1" : "0");
  }
  if (kind == "GetPrivateProfileIntA") {
    UINT ret = GetPrivateProfileIntA(Ptr(op["section"]), Ptr(op["key"]),
                                     static_cast<int>(op["default"].number()), file.c_str());
    return kind + "(" + Arg(op["section"]) + "," + Arg(op["key"]) + "," + Arg(op["default"]) +
           ")\tret=" + std::to_string(static_cast<unsigned long>(ret));
  }
  if (kind == "WritePrivateProfileStringA") {
    BOOL ret = WritePrivateProfileStringA(Ptr(op["section"]), Ptr(op["key"]), Ptr(op["value"]),
                                          file.c_str());
    return kind + "(" + Arg(op["section"]) + "," + Arg(op["key"]) + "," + Arg(op["value"]) +
           ")\tret=" + std::to_string(ret);
  }
  const DWORD size = static_cast<DWORD>(op["size"].number());
  std::vector<char> buf(size + 32, static_cast<char>(0xAA));
  DWORD ret = 0;
  bool list = true;
  if (kind == "GetPrivateProfileStringA") {
    ret = GetPrivateProfileStringA(Ptr(op["section"]), Ptr(op["key"]), Ptr(op["default"]),
                                   buf.data(), size, file.c_str());
    list = op["section"].is_null() || op["key"].is_null();
    line = kind + "(" + Arg(op["section"]) + "," + Arg(op["key"]) + "," + Arg(op["default"]) +
           "," + Arg(op["size"]) + ")";
  } else if (kind == "GetPrivateProfileSectionA") {
    ret = GetPrivateProfileSectionA(Ptr(op["section"]), buf.data(), size, file.c_str());
    line = kind + "(" + Arg(op["section"]) + "," + Arg(op["size"]) + ")";
  } else if (kind == "GetPrivateProfileSectionNamesA") {
    ret = GetPrivateProfileSectionNamesA(buf.data(), size, file.c_str());
    line = kind + "(" + Arg(op["size"]) + ")";
  } else {
    return kind + "\tunknown call";
  }
  size_t touched = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    if (buf[i] != static_cast<char>(0xAA)) touched = i + 1;
  }
  size_t shown = static_cast<size_t>(ret) + (list ? 2 : 1);
  if (shown > size) shown = size;
  if (shown > touched) shown = touched;
  line += "\tret=" + std::to_string(static_cast<unsigned long>(ret)) +
          "\tbuf=" + Quoted(std::string(buf.data(), shown));
  if (touched > size) line += "\toverrun=" + std::to_string(touched - size);
  return line;
}

std::string FileState(const std::string& path, bool* exists, std::string* bytes) {
  std::string now;
  const bool now_exists = ReadFile(path, &now);
  std::string state = !now_exists ? "none" : (*exists && now == *bytes) ? "same" : Quoted(now);
  if (!now_exists && !*exists) state = "same";
  *exists = now_exists;
  *bytes = now;
  return state;
}

bool RunTable(const std::string& table_path, const std::string& run_folder, int* serial) {
  std::string text;
  minijson doc;
  std::string error;
  if (!ReadFile(table_path, &text) || !minijson::Parse(text, &doc, &error)) {
    fprintf(stderr, "cannot read the table %s: %s\n", table_path.c_str(), error.c_str());
    return false;
  }
  for (const minijson& c : doc["cases"].items()) {
    const std::string name = c["name"].str();
    char folder_name[16];
    snprintf(folder_name, sizeof folder_name, "c%03d", ++*serial);
    const std::string folder = run_folder + kSep + folder_name;
    const std::string file = NativePath(folder, c["path"].str());
    if (!NewFolder(folder)) {
      fprintf(stderr, "cannot make %s\n", folder.c_str());
      return false;
    }
    bool exists = !c["initial"].is_null();
    std::string bytes = exists ? c["initial"].str() : std::string();
    if (exists && !WriteFile(file, bytes)) {
      fprintf(stderr, "cannot write %s\n", file.c_str());
      return false;
    }
    printf("%s init\tfile=%s\n", name.c_str(), exists ? Quoted(bytes).c_str() : "none");
    int index = 0;
    for (const minijson& op : c["ops"].items()) {
      const std::string line = Run(op, file, folder);
      printf("%s#%d\t%s\tfile=%s\n", name.c_str(), index++, line.c_str(),
             FileState(file, &exists, &bytes).c_str());
    }
#ifdef _WIN32
    // Let go of any cached copy of the file before it is removed.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
#endif
    remove(file.c_str());
    const size_t slash = file.rfind(kSep);
    if (slash > folder.size()) RemoveFolder(file.substr(0, slash));
    RemoveFolder(folder);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string parent = TempFolder();
  std::vector<std::string> tables;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc)
      parent = argv[++i];
    else
      tables.push_back(a);
  }
  if (tables.empty()) {
    fprintf(stderr, "usage: ini_diff_runner [--dir FOLDER] TABLE.json...\n");
    return 2;
  }
  // A folder that did not exist before: no file of an earlier run is seen.
  std::string run_folder;
  for (int attempt = 0; run_folder.empty() && attempt < 100; ++attempt) {
    std::string f = parent + kSep + "zv_ini_diff_" + std::to_string(ProcessId()) + "_" +
                    std::to_string(attempt);
    if (NewFolder(f)) run_folder = f;
  }
  if (run_folder.empty()) {
    fprintf(stderr, "cannot make a run folder in %s\n", parent.c_str());
    return 2;
  }
  int serial = 0;
  bool ok = true;
  for (const std::string& t : tables) ok = RunTable(t, run_folder, &serial) && ok;
  RemoveFolder(run_folder);
  fflush(stdout);
  return ok ? 0 : 1;
}
