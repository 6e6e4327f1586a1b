// The differential check of the private profile (INI) functions: runs the
// case runner of the Linux build (the port layer) and that of the Windows
// build (kernel32, under Wine) on the same tables, and compares their output
// line by line.
//
//   ini_diff_compare LINUX_RUNNER WINDOWS_RUNNER.exe WORK_FOLDER TABLE.json...
//
// WORK_FOLDER holds the Wine prefix (made on the first run and kept) and the
// port layer's ZELVANOR_PREFIX. Exit status: 0 when every difference is
// accounted for, 1 when one is not (or a runner fails), 77 (skipped) when
// there is no Wine.
//
// A difference is accounted for when it is listed below with its reason (Wine
// does not behave as Windows there: the reference recordings and their notes
// tell what Windows does), or when it lies only in the bytes of a file that
// was written, the file before the write was not in the form Wine writes, and
// both files hold the same content: Wine rewrites the whole file on every
// change, where Windows, like the port layer, edits only the lines concerned.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "profilecontent.h"
#include "tests/e2e/childprocess.h"
#include "tests/e2e/wineprefix.h"

namespace {

// Why Wine's results differ from those of Windows.
const char kWineCaseFolding[] =
    "Wine compares names without regard to case only in ASCII; Windows folds the letters of the "
    "ANSI code page too";
const char kWineEmptyLists[] =
    "Wine gives the default for a key list of a missing or key-less section, and one NUL for an "
    "empty section list; Windows returns an empty list, two NULs";
const char kWineTruncatedLists[] =
    "Wine ends a list cut to the buffer (or one that just fits) with one NUL and returns size-2 "
    "with the last byte unwritten; Windows closes it with two NULs";
const char kWineEmptyKeyLines[] =
    "lines with an empty key name ('=x') are degenerate in Wine: listed as empty names, a second "
    "one in a row dropped";
const char kWineQuotedValueBuffer[] =
    "Wine cuts a quoted value one character short when the buffer just holds it";
const char kWineCommentsAsKeys[] =
    "Wine keeps a comment line as a key named by its text (its rewrite needs the line), so a name "
    "starting with ';' finds, changes or deletes it; Windows skips comment lines";
const char kWineDefaultCopy[] =
    "Wine copies the default through its value copy, which removes enclosing quotes, and leaves "
    "the first blank of a default made only of blanks; Windows drops only trailing spaces";
const char kWineSectionBeforeHeaders[] =
    "Wine keeps the lines before the first header as a section with the empty name (its rewrite "
    "needs them) and looks only at that one for \"\"; Windows finds a section by its header, so "
    "the empty name names a '[]' header";
const char kWineUnicodeFiles[] =
    "Wine also reads files with a UTF-8 or UTF-16BE byte order mark as Unicode; Windows knows "
    "only the UTF-16LE mark and reads every other file as bytes of the ANSI code page";
const char kWineNewNameBlanks[] =
    "Wine writes the name of a new key or section from its first non-blank character on, "
    "keeping the blanks at its end; Windows strips only the spaces at both ends and writes the "
    "rest as given";
const char kWineUntrimmedNames[] =
    "Wine trims the names of a keyed read or a write, but a section read, a key list and a "
    "delete (of a key or a section) look for the names with their blanks";
const char kWineOneByteSection[] =
    "Wine writes two NULs into a buffer of one byte for a section read";
const char kWineNameTabs[] =
    "Wine trims tabs as well as spaces around the names of a keyed read; Windows trims only "
    "spaces, so a tab makes another name";
const char kWineValueBlanks[] =
    "Wine drops the blanks at the start of a written value; Windows writes the value as given";
const char kWineHeaderBrackets[] =
    "Wine ends a header's name at its last ']' and takes a line without ']' for no header; "
    "Windows ends the name at the first ']' and opens a section at any line starting with '['";
const char kWineUtf8Mark[] =
    "Wine skips a UTF-8 byte order mark; Windows reads it as three bytes of the first line, so a "
    "header there opens no section, and a file of the mark alone gets a line end before the "
    "first header written into it";
const char kWineUtf16MarkOnly[] =
    "Wine writes the first header of a file holding only a UTF-16LE byte order mark right after "
    "the mark; Windows puts a line end between them";
const char kWineNewKeyPlace[] =
    "Wine writes a new key after the last line of its section, the comments that close it "
    "included; Windows puts it right after the section's last key";
const char kWineSectionComments[] =
    "Wine deletes the comment lines of a section with it; Windows leaves them in the file";
const char kWineNulBytes[] =
    "Wine ends names and values at a NUL byte in the file (it handles them as C strings); "
    "Windows and the port layer keep the bytes of the line";

struct Listed {
  const char* case_name;
  const char* calls;  // call numbers, "3 5-7"
  const char* reason;
};

const Listed kListed[] = {
    // Reference cases.
    {"read_case_insensitive_nonascii", "0", kWineCaseFolding},
    {"highbytes_write_names", "2", kWineCaseFolding},
    {"missing_section", "1 2", kWineEmptyLists},
    {"write_only_comments_file", "0", kWineEmptyLists},
    {"enum_sections_truncation", "3-9 13 14", kWineTruncatedLists},
    {"equals_in_value_and_empty_key", "2 3", kWineEmptyKeyLines},
    {"keys_with_brackets", "2 5", kWineHeaderBrackets},
    {"write_brackets_in_names", "3 4", kWineHeaderBrackets},
    {"write_new_key_after_trailing_comment", "0", kWineNewKeyPlace},
    {"write_value_blanks_and_quotes", "0", kWineValueBlanks},
    // The project's own cases.
    {"semicolon_key_read", "0 3 5 6", kWineCommentsAsKeys},
    {"semicolon_key_write", "0-3 5", kWineCommentsAsKeys},
    {"default_blanks_and_quotes", "3 4 5 7 10 11", kWineDefaultCopy},
    {"default_missing_file", "1", kWineDefaultCopy},
    {"utf8_bom_ascii", "0 2-7", kWineUtf8Mark},
    {"utf8_bom_high_bytes", "0 1 3 4 6", kWineUnicodeFiles},
    {"utf8_bom_key_before_section", "0 2", kWineSectionBeforeHeaders},
    {"utf8_bom_only", "0", kWineEmptyLists},
    {"utf8_bom_only", "1", kWineUtf8Mark},
    {"utf16le_bom_only", "0 1", kWineUtf16MarkOnly},
    {"utf16be_bom", "0-2", kWineUnicodeFiles},
    {"empty_section_name", "0-5 8-12", kWineSectionBeforeHeaders},
    {"empty_section_header", "0 2 5-7", kWineSectionBeforeHeaders},
    {"empty_section_name_new", "0 3", kWineSectionBeforeHeaders},
    {"blanks_around_new_key", "0 2 3 5 6", kWineNewNameBlanks},
    {"blanks_in_lookup_names", "1", kWineNameTabs},
    {"blanks_in_lookup_names", "4 5", kWineUntrimmedNames},
    {"blanks_in_delete_names", "0-5", kWineUntrimmedNames},
    {"header_variants", "0 5-8", kWineHeaderBrackets},
    {"quoted_value_buffer", "1 5", kWineQuotedValueBuffer},
    {"section_read_mixed_lines", "4", kWineOneByteSection},
    {"section_read_mixed_lines", "5 6", kWineEmptyKeyLines},
    {"key_list_small_buffers", "1", kWineEmptyLists},
    {"key_list_small_buffers", "2-6", kWineTruncatedLists},
    {"nul_inside_value", "0-3", kWineNulBytes},
    {"section_read_null_and_empty_file", "2", kWineEmptyLists},
    {"write_empty_key_name", "2", kWineEmptyKeyLines},
    {"write_after_trailing_comment_no_eol", "0 1", kWineNewKeyPlace},
    {"write_new_key_comment_before_next_header", "0 1", kWineNewKeyPlace},
    {"write_value_leading_controls", "0 2 4", kWineValueBlanks},
    {"written_as_given", "0", kWineValueBlanks},
    {"written_as_given", "3", kWineNameTabs},
    {"comments_around_edits", "0 1", kWineNewKeyPlace},
    {"comments_around_edits", "2", kWineSectionComments},
};

bool InCalls(const char* calls, int n) {
  const char* p = calls;
  while (*p) {
    char* end = nullptr;
    long from = strtol(p, &end, 10);
    long to = from;
    if (*end == '-') to = strtol(end + 1, &end, 10);
    if (n >= from && n <= to) return true;
    p = end;
    while (*p == ' ') ++p;
  }
  return false;
}

const char* ListedReason(const std::string& case_name, int call) {
  for (const Listed& l : kListed) {
    if (case_name == l.case_name && InCalls(l.calls, call)) return l.reason;
  }
  return nullptr;
}

// A path as one shell word (the build's paths hold no quote).

// A Windows path of the same file through Wine's drive Z:, which is "/".
std::string WinePath(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

// One line of runner output: its name ("case init", "case#3") and fields.
struct Line {
  std::string id;
  std::string case_name;
  int call = -1;
  std::string fields;  // everything but the file
  std::string file;    // the file field: "same", "none" or a quoted string
};

std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(pos, end - pos);
    pos = end + 1;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.empty()) continue;
    Line line;
    size_t tab = s.find('\t');
    line.id = s.substr(0, tab);
    size_t file = s.rfind("\tfile=");
    line.fields = file == std::string::npos ? s : s.substr(0, file);
    line.file = file == std::string::npos ? "" : s.substr(file + 6);
    size_t hash = line.id.rfind('#');
    size_t space = line.id.find(' ');
    if (hash != std::string::npos) {
      line.case_name = line.id.substr(0, hash);
      line.call = atoi(line.id.c_str() + hash + 1);
    } else {
      line.case_name = line.id.substr(0, space);
    }
    lines.push_back(line);
  }
  return lines;
}

// The bytes of a quoted field ("..." with \xHH escapes).
std::string Unquote(const std::string& q) {
  std::string out;
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    if (q[i] == '\\' && i + 3 < q.size() && q[i + 1] == 'x') {
      out += static_cast<char>(strtol(q.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += q[i];
    }
  }
  return out;
}

// Follows the file of one side through a case: "same" keeps what it was.
struct FileState {
  bool exists = false;
  std::string bytes;
  void Apply(const std::string& field) {
    if (field == "same" || field.empty()) return;
    exists = field != "none";
    bytes = exists ? Unquote(field) : std::string();
  }
};

bool IsWrite(const Line& line) {
  return line.fields.find("\tWritePrivateProfileStringA(") != std::string::npos;
}

// Compares the two outputs line by line and tells every difference; true
// when each is accounted for.
bool CompareOutputs(const std::string& linux_out, const std::string& wine_out) {
  const std::vector<Line> lin = ParseLines(linux_out);
  const std::vector<Line> win = ParseLines(wine_out);
  if (lin.size() != win.size() || lin.empty()) {
    fprintf(stderr, "the runners gave %zu and %zu lines\n", lin.size(), win.size());
    return false;
  }
  int unexplained = 0, listed = 0, rewrites = 0;
  std::set<std::string> listed_seen;
  FileState lin_file, win_file;
  for (size_t i = 0; i < lin.size(); ++i) {
    const Line& l = lin[i];
    const Line& w = win[i];
    if (l.id != w.id) {
      fprintf(stderr, "line %zu: the runners are out of step (%s, %s)\n", i + 1, l.id.c_str(),
              w.id.c_str());
      return false;
    }
    const std::string lin_before = lin_file.bytes;
    const bool lin_existed = lin_file.exists;
    lin_file.Apply(l.file);
    win_file.Apply(w.file);
    if (l.call < 0) continue;  // the starting file comes from the same table entry
    const bool same_fields = l.fields == w.fields;
    // A write is judged by the file it leaves; any other call must leave the
    // file alone on both sides.
    const bool same_file =
        IsWrite(l) ? lin_file.exists == win_file.exists && lin_file.bytes == win_file.bytes
                   : l.file == w.file;
    if (same_fields && same_file) continue;
    if (const char* why = ListedReason(l.case_name, l.call)) {
      ++listed;
      listed_seen.insert(l.id);
      printf("listed   %s: %s\n", l.id.c_str(), why);
      continue;
    }
    if (same_fields && IsWrite(l) && lin_existed && !inicontent::InWineForm(lin_before) &&
        lin_file.exists == win_file.exists &&
        inicontent::Content(lin_file.bytes) == inicontent::Content(win_file.bytes)) {
      ++rewrites;
      printf("rewrite  %s: same content, Wine rewrote the whole file\n", l.id.c_str());
      continue;
    }
    ++unexplained;
    printf("DIFFERS  %s\n  port layer: %s\tfile=%s\n  Windows:    %s\tfile=%s\n", l.id.c_str(),
           l.fields.c_str(), l.file.c_str(), w.fields.c_str(), w.file.c_str());
  }
  // A listed difference that no longer shows is worth a look, not a failure.
  for (const Listed& entry : kListed) {
    for (int call = 0; call < 100; ++call) {
      if (!InCalls(entry.calls, call)) continue;
      const std::string id = std::string(entry.case_name) + "#" + std::to_string(call);
      if (!listed_seen.count(id))
        printf("note     %s is listed but gave the same result\n", id.c_str());
    }
  }
  printf("%zu lines compared: %d listed Wine differences, %d whole-file rewrites, %d unexplained\n",
         lin.size(), listed, rewrites, unexplained);
  return unexplained == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s LINUX_RUNNER WINDOWS_RUNNER.exe WORK_FOLDER TABLE.json...\n",
            argv[0]);
    return 2;
  }
  const std::string linux_runner = argv[1];
  const std::string windows_runner = argv[2];
  std::vector<std::string> tables;
  for (int i = 4; i < argc; ++i) {
    // Wine reaches the tables through drive Z:, which needs absolute paths.
    char* full = realpath(argv[i], nullptr);
    if (!full) {
      fprintf(stderr, "no table %s\n", argv[i]);
      return 2;
    }
    tables.push_back(full);
    free(full);
  }

  std::string work, out;
  if (int status = SetUpWineRun(windows_runner, argv[3], &work)) return status;
  const std::string wine_prefix = work + "/wineprefix";
  const std::string wine64 = Wine64Loader();
  setenv("ZELVANOR_PREFIX", (work + "/zvprefix").c_str(), 1);
  unsetenv("DISPLAY");  // console programs: no X server needed, none kept busy

  std::string linux_cmd = ShellQuote(linux_runner);
  std::string wine_cmd = ShellQuote(wine64) + " " + ShellQuote(windows_runner);
  for (const std::string& t : tables) {
    linux_cmd += " " + ShellQuote(t);
    wine_cmd += " " + ShellQuote(WinePath(t));
  }
  std::string linux_out, wine_out;
  if (!CaptureCommand(linux_cmd, &linux_out)) {
    fprintf(stderr, "the Linux runner failed: %s\n", linux_cmd.c_str());
    return 1;
  }
  if (!EnsureWinePrefix(wine_prefix)) {
    fprintf(stderr, "Wine could not make the prefix %s\n", wine_prefix.c_str());
    return 1;
  }
  const bool wine_ok = CaptureCommand(wine_cmd, &wine_out);
  CaptureCommand("wineserver -k 2>/dev/null || true", &out);
  if (!wine_ok) {
    fprintf(stderr, "the Windows runner failed under Wine: %s\n", wine_cmd.c_str());
    return 1;
  }

  return CompareOutputs(linux_out, wine_out) ? 0 : 1;
}

