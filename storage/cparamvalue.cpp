#include "storage/cparamvalue.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "support/trace.h"

namespace {

// Only this many characters of a line take part in splitting it.
const size_t kSplitLimit = 127;
// The section tag "[name]" holds at most this many characters.
const size_t kTagSize = 64;
// Keys hold at most this many characters (with the terminator).
const size_t kNameSize = 64;
// Name of the rewrite's temporary file, created beside the file it replaces.
const char* const kTempName = "tempfile.tmp";

// The replacement keeps the access rights of the file it replaces. (Windows
// keeps no such bits: there a new file takes the rights of its folder.)
void KeepAccessRights(FILE* from, FILE* to) {
#ifndef _WIN32
  struct stat st;
  if (fstat(fileno(from), &st) == 0) fchmod(fileno(to), st.st_mode & 07777);
#endif
}

// Writes what the file holds through to the disk; false when that fails.
bool WriteThrough(FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

// Reads one line into line (carriage returns dropped); the line feed is not
// stored. Returns false at the end of the file when nothing was read;
// *complete tells whether the line ended with a line feed.
bool ReadLine(FILE* fp, std::string* line, bool* complete) {
  line->clear();
  *complete = false;
  int c;
  bool any = false;
  while ((c = fgetc(fp)) != EOF) {
    any = true;
    if (c == '\r') continue;
    if (c == '\n') {
      *complete = true;
      return true;
    }
    line->push_back(static_cast<char>(c));
  }
  return any;
}

// The first characters of a line, as a C string, for splitting and matching.
std::string Head(const std::string& line) {
  std::string head = line.substr(0, kSplitLimit);
  size_t nul = head.find('\0');
  if (nul != std::string::npos) head.resize(nul);
  return head;
}

bool Contains(const std::string& line, const char* tag) {
  return line.find(tag) != std::string::npos;
}

// The folder part of a path (up to and including its last separator or the
// drive colon), so the temporary file is made in the same folder.
std::string FolderOf(const char* file) {
  std::string path(file);
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool KeyMatches(const std::string& line, const char* key) {
  if (line.empty() || line[0] == ';') return false;
  char k[128], v[128];
  return cparamvalue::SplitLine(Head(line).c_str(), k, v) && strcmp(k, key) == 0;
}

// Keys and section names beyond the file's limits are refused: a cut name
// could match another section or key, and a key whose "=" lies beyond the
// split limit could never be found again (every lookup would add it anew).
bool NamesFit(const char* section, const char* key) {
  if (strlen(section) + 2 < kTagSize && strlen(key) < kNameSize) return true;
  TraceMessage("Section or key too long: [%.61s] %.63s", section, key);
  return false;
}

}  // namespace

cparamvalue::cparamvalue() {}
cparamvalue::~cparamvalue() {}

int cparamvalue::SplitLine(const char* line, char* key, char* value) {
  char head[kSplitLimit + 1];
  snprintf(head, sizeof head, "%s", line ? line : "");
  char* eq = strchr(head, '=');
  if (!eq) return 0;
  *eq = '\0';
  char* end = eq + 1 + strcspn(eq + 1, "\r\n");
  *end = '\0';
  if (key) snprintf(key, 128, "%s", head);
  if (value) snprintf(value, 128, "%s", eq + 1);
  return 1;
}

int cparamvalue::CreateConfigFile(const char* file) {
  FILE* fp = port_fopen(file, "wb");
  if (!fp) {
    TraceMessage("Could not create '%s'", file);
    return 0;
  }
  fprintf(fp, "; %s\r\n", file);
  fclose(fp);
  return 1;
}

int cparamvalue::GetValue(const char* file, const char* section, const char* key, char* dest,
                          const char* def, size_t destSize) {
  if (!file || !section || !key) return 0;
  char tag[kTagSize];
  snprintf(tag, sizeof tag, "[%s]", section);
  TraceMessage("Section %s", tag);
  if (!NamesFit(section, key)) return 0;

  FILE* fp = port_fopen(file, "r");
  if (!fp) {
    CreateConfigFile(file);
    fp = port_fopen(file, "r");
    if (!fp) {
      TraceMessage("Could not open [%s]", file);
      return 0;
    }
  }
  bool inside = false;
  bool found = false;
  std::string line;
  bool complete;
  // A last line without a line feed is looked at like any other: a value
  // there is the value, not a reason to add a second entry.
  while (!found && ReadLine(fp, &line, &complete)) {
    // The checks follow each other as in SetValue: a line that ends the
    // section may open it again (its header met a second time), and the
    // entries after it belong to the section. Missing them would add the
    // default in front of that header, hiding the value below it.
    if (inside && !line.empty() && line[0] == '[') inside = false;
    if (!inside && Contains(line, tag)) {
      inside = true;
    } else if (inside && KeyMatches(line, key)) {
      char k[128], v[128];
      SplitLine(Head(line).c_str(), k, v);
      if (dest && destSize) snprintf(dest, destSize, "%s", v);
      found = true;
    }
  }
  fclose(fp);

  if (!found && SetValue(file, section, key, def ? def : "") == 1) {
    if (dest && destSize) snprintf(dest, destSize, "%s", def ? def : "");
    found = true;
  }
  return found ? 1 : 0;
}

int cparamvalue::SetValue(const char* file, const char* section, const char* key,
                          const char* value) {
  if (!file || !section || !key || !NamesFit(section, key)) return 0;
  char tag[kTagSize];
  snprintf(tag, sizeof tag, "[%s]", section);
  std::string entry = std::string(key) + "=" + (value ? value : "") + "\r\n";

  FILE* in = port_fopen(file, "rb");
  if (!in) {
    TraceMessage("Could not open [%s]", file);
    return 0;
  }
  // The new content is written beside the file and then renamed over it in
  // one step, so at every moment the file holds either all of the old
  // content or all of the new one.
  std::string temp = FolderOf(file) + kTempName;
  FILE* out = port_fopen(temp.c_str(), "wb");
  if (!out) {
    TraceMessage("Could not open temp file for writing");
    fclose(in);
    return 0;
  }
  KeepAccessRights(in, out);

  bool inside = false, seen = false, written = false;
  std::string line;
  bool complete;
  while (ReadLine(in, &line, &complete)) {
    if (inside && !line.empty() && line[0] == '[' && !written) {
      fwrite(entry.data(), 1, entry.size(), out);
      written = true;
      inside = false;
    }
    // The line that opens the section is its header and never an entry,
    // even with a "=" and the key in it: replacing it would drop the header
    // and leave the section's entries outside any section. (GetValue does
    // not take it as an entry either.)
    const bool opens = !inside && Contains(line, tag);
    if (opens) {
      inside = true;
      seen = true;
    }
    if (inside && !opens && !written && KeyMatches(line, key)) {
      fwrite(entry.data(), 1, entry.size(), out);
      written = true;
      continue;
    }
    // Lines of any length and content are copied whole.
    fwrite(line.data(), 1, line.size(), out);
    fwrite("\r\n", 1, 2, out);
  }
  fclose(in);

  if (!written) {
    if (!seen) fprintf(out, "\r\n%s\r\n", tag);
    fwrite(entry.data(), 1, entry.size(), out);
  }
  bool ok = fflush(out) == 0 && !ferror(out);
  // Make the new content durable before it replaces the old one.
  if (ok) ok = WriteThrough(out);
  if (fclose(out) != 0) ok = false;
  if (!ok) {
    TraceMessage("Could not write temp file");
    port_remove(temp.c_str());
    return 0;
  }
  if (port_rename(temp.c_str(), file) != 0) {
    TraceMessage("FAILED to rename f2 to cvconfig.cfg!");
    return 0;
  }
  return 1;
}
