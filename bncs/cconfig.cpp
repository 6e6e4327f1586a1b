/*
 * Works out the installation's folders and keeps them in fixed fields, taken from environment
 * variables, profile files and an SQLite install database. Each constructor first sets every field
 * to NOT_SET. It then fills them in one of three ways: from two named environment variables for
 * the COLLEDIA kind, from the BNCS system configuration file, or from the install database
 * followed by that file. In the BNCS case m_basePath holds that configuration file's name, which
 * ReadBncsValue and StoreBncsValue then read and write. The setters change a field and, when
 * asked, write it back; the folder getters format the install base path and the current system
 * name.
 */
#include "bncs/cconfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/profile.h"
#include "storage/cdatabase.h"
#include "support/diagnostics.h"
#include "support/fileutil.h"
#include "support/textutil.h"
#include "support/trace.h"

namespace {

// Marks a field that no source has filled, so a getter returns NOT_SET rather than an empty text.
const char kNotSet[] = "NOT_SET";
// The default given to GetPrivateProfileStringA, so a missing key reads as NONE and can be told
// apart from a stored empty value.
const char kNone[] = "NONE";
const char kSelectFile[] = "c:\\tavrine_config.ini";
const char kCvSystemFile[] = "c:\\cvsystem.ini";
const char kBncsConfigFile[] = "c:\\bncs_config.ini";
const char kInstallDatabase[] = "c:/Program Files/tavrine/install.sql";
const char kDefaultTempPath[] = "c:\\temp";

// A path field holds 256 characters. A longer value would name another
// folder once cut, so say so on the debugger output; the cut value is kept
// because the caller has nothing better. A null value stores the empty text.
void StorePath(char* field, size_t size, const char* value) {
  if (value == nullptr) value = "";
  if (strlen(value) >= size) {
    TraceMessage("cconfig : path longer than %u characters cut: %.60s...", (unsigned)(size - 1),
                 value);
  }
  CopyText(field, size, value);
}

// Appends "/" when there is room for it.
void AppendSeparator(char* field, size_t size) {
  size_t len = strlen(field);
  // len + 1 < size leaves room for both the slash and the terminator. With size 256, a
  // 254-character field becomes 255 characters, while a 255-character field stays as it is.
  if (len + 1 < size) {
    field[len] = '/';
    field[len + 1] = '\0';
  }
}

}  // namespace

// Never reads the selection file, so m_systemSelection stays 0, and it always takes the install
// database and then the BNCS file.
cconfig::cconfig() : m_systemType(0), m_systemSelection(0) {
  ResetFields();
  ReadInstallSettings();
  ReadBncsPaths();
}

cconfig::cconfig(const char* rootVariable, const char* systemVariable)
    : m_systemType(0), m_systemSelection(0) {
  ResetFields();
  // Without the selection file m_systemSelection stays 0, which every test below treats as no
  // preference.
  if (FileExists(kSelectFile)) m_systemSelection = ReadSystemSelect();

  const char* root = rootVariable != nullptr ? getenv(rootVariable) : nullptr;
  const char* system = systemVariable != nullptr ? getenv(systemVariable) : nullptr;
  // Root "/opt/x" and system "s" give base and system path "/opt/x/s/", config path
  // "/opt/x/s/config/system/" and temp path "/opt/x/s/temp/".
  if (root != nullptr && system != nullptr &&
      (m_systemSelection == 0 || m_systemSelection == ZV_SYSTEM_COLLEDIA)) {
    char path[1024];
    snprintf(path, sizeof path, "%s/%s/", root, system);
    StorePath(m_basePath, sizeof m_basePath, path);
    char formed[1024];
    snprintf(formed, sizeof formed, "%sconfig/system/", m_basePath);
    StorePath(m_configPath, sizeof m_configPath, formed);
    StorePath(m_systemPath, sizeof m_systemPath, m_basePath);
    snprintf(formed, sizeof formed, "%stemp/", m_basePath);
    StorePath(m_tempPath, sizeof m_tempPath, formed);
    m_systemType = ZV_SYSTEM_COLLEDIA;
    // Returning here leaves the install base path and current system at NOT_SET, so the folder
    // getters build "NOT_SET/system/NOT_SET/..." texts.
    return;
  }

  // When the BNCS file exists and the selection allows BNCS, only that file is read. Otherwise, a
  // TAVRINE selection included, the install database is read first and the BNCS paths after it.
  if (FileExists(kBncsConfigFile) &&
      (m_systemSelection == 0 || m_systemSelection == ZV_SYSTEM_BNCS)) {
    ReadBncsPaths();
  } else {
    ReadInstallSettings();
    ReadBncsPaths();
  }
}

cconfig::~cconfig() {}

int32_t cconfig::OnCallback(int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }

void cconfig::ResetFields() {
  CopyText(m_basePath, sizeof m_basePath, kNotSet);
  CopyText(m_configPath, sizeof m_configPath, kNotSet);
  CopyText(m_systemPath, sizeof m_systemPath, kNotSet);
  CopyText(m_tempPath, sizeof m_tempPath, kNotSet);
  CopyText(m_installBasePath, sizeof m_installBasePath, kNotSet);
  CopyText(m_currentSystem, sizeof m_currentSystem, kNotSet);
  m_systemSelection = 0;
}

// Only the first character decides, so "COLLEDIA", "TAVRINE" and "BNCS" as
// WriteSystemSelect writes them read back as 3, 1 and 2.
uint32_t cconfig::ReadSystemSelect() {
  char value[256];
  GetPrivateProfileStringA("SystemSelect", "System", kNone, value, sizeof value, kSelectFile);
  // An absent file or key reads as NONE, and its 'N' falls to 0.
  switch (value[0]) {
    case 'C':
      return ZV_SYSTEM_COLLEDIA;
    case 'T':
      return ZV_SYSTEM_TAVRINE;
    case 'B':
      return ZV_SYSTEM_BNCS;
    default:
      return 0;
  }
}

void cconfig::ReadInstallSettings() {
  cdatabase* database = new cdatabase();
  // This object is the database's callback, and its OnCallback answers 0 to everything. If the
  // database does not open, both fields keep NOT_SET.
  if (database->OpenDatabase(this, DB_KIND_SQLITE, kInstallDatabase)) {
    database->GetParam("CVM", "System", "BasePath", m_installBasePath, nullptr,
                       sizeof m_installBasePath);
    database->GetParam("CVM", "System", "CurrentSystem", m_currentSystem, nullptr,
                       sizeof m_currentSystem);
    database->CloseDatabase();
  }
  delete database;
}

// Reads one key of section "Config" of the BNCS system configuration file
// into field; a missing key or "NONE" gets the default, which is written
// back without the separator that is appended afterwards.
void cconfig::ReadBncsValue(const char* key, const char* def, char* field) {
  char value[256];
  // m_basePath is read here as the name of the configuration file, as ReadBncsPaths sets it.
  GetPrivateProfileStringA("Config", key, kNone, value, sizeof value, m_basePath);
  if (strcmp(value, kNone) == 0) {
    CopyText(value, sizeof value, def);
    WritePrivateProfileStringA("Config", key, value, m_basePath);
  }
  // Copied into a field of kPathSize and then given a trailing slash, so the default "c:\temp" is
  // stored as "c:\temp/".
  CopyText(field, kPathSize, value);
  AppendSeparator(field, kPathSize);
}

void cconfig::ReadBncsPaths() {
  char value[256];
  // cvsystem.ini names the BNCS configuration file. Without that key the fixed bncs_config.ini is
  // taken, and its name is written to cvsystem.ini under section BNCS.
  GetPrivateProfileStringA("System", "SystemPath", kNone, value, sizeof value, kCvSystemFile);
  if (strcmp(value, kNone) == 0) {
    CopyText(m_basePath, sizeof m_basePath, kBncsConfigFile);
    WritePrivateProfileStringA("BNCS", "SystemConfigFilePath", kBncsConfigFile, kCvSystemFile);
  } else {
    CopyText(m_basePath, sizeof m_basePath, value);
  }

  char windows[kPathSize];
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  // 0 means failure, and a length of at least the buffer's size means it did not fit; either way
  // the fixed Windows folder is used.
  if (length == 0 || length >= sizeof windows) CopyText(windows, sizeof windows, "c:\\windows");

  // ConfigPath and SystemPath default to the Windows folder and TempPath to c:\temp, each written
  // back to the file when missing.
  ReadBncsValue("ConfigPath", windows, m_configPath);
  ReadBncsValue("SystemPath", windows, m_systemPath);
  ReadBncsValue("TempPath", kDefaultTempPath, m_tempPath);
  m_systemType = ZV_SYSTEM_BNCS;
}

uint32_t cconfig::GetSystemType() const { return m_systemType; }

char* cconfig::GetBasePath(char* dest, size_t size) const {
  return CopyText(dest, size, m_basePath);
}
char* cconfig::GetConfigPath(char* dest, size_t size) const {
  return CopyText(dest, size, m_configPath);
}
char* cconfig::GetSystemPath(char* dest, size_t size) const {
  return CopyText(dest, size, m_systemPath);
}
char* cconfig::GetTempPath(char* dest, size_t size) const {
  return CopyText(dest, size, m_tempPath);
}
char* cconfig::GetInstallBasePath(char* dest, size_t size) const {
  return CopyText(dest, size, m_installBasePath);
}
char* cconfig::GetCurrentSystem(char* dest, size_t size) const {
  return CopyText(dest, size, m_currentSystem);
}

// Folders of the maker's system are formed in a working buffer of 264
// characters; a longer result is cut there.
char* cconfig::BuildFolder(const char* format, char* dest, size_t size) const {
  char folder[264];
  // Both formats take the install base path and then the current system name: base "c:/x" and
  // system "main" give "c:/x/system/main/drivers/".
  snprintf(folder, sizeof folder, format, m_installBasePath, m_currentSystem);
  return CopyText(dest, size, folder);
}

char* cconfig::GetSystemFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/", dest, size);
}
char* cconfig::GetClientsFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/clients/", dest, size);
}
char* cconfig::GetDriversFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/drivers/", dest, size);
}
char* cconfig::GetConfigFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/config/", dest, size);
}
char* cconfig::GetDatabasesFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/databases/", dest, size);
}
char* cconfig::GetCacheFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/cache/", dest, size);
}
char* cconfig::GetDataFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/data/", dest, size);
}
char* cconfig::GetLogsFolder(char* dest, size_t size) const {
  return BuildFolder("%s/system/%s/logs/", dest, size);
}
char* cconfig::GetSpeechFolder(char* dest, size_t size) const {
  // Formed in the same 264-character working buffer as the other folders.
  std::string folder = std::string(m_installBasePath) + "/temp/speech";
  if (folder.size() > 263) folder.resize(263);
  // Unlike the other folders, this one ends without a slash.
  return CopyText(dest, size, folder.c_str());
}

void cconfig::SetSystemType(uint32_t type) { m_systemType = type; }

void cconfig::SetBasePath(const char* path, bool write) {
  StorePath(m_basePath, sizeof m_basePath, path);
  // Writes the file name in m_basePath to section BNCS of cvsystem.ini, the same key ReadBncsPaths
  // writes when it finds none.
  if (write) WritePrivateProfileStringA("BNCS", "SystemConfigFilePath", m_basePath, kCvSystemFile);
}

// The three folders have always been stored under section "System" of the
// BNCS system configuration file, where other tools may look for them; they
// are read from section "Config", so they go there too, or a stored value
// would never be found by the next start.
void cconfig::StoreBncsValue(const char* key, const char* value) {
  WritePrivateProfileStringA("System", key, value, m_basePath);
  WritePrivateProfileStringA("Config", key, value, m_basePath);
}

void cconfig::SetConfigPath(const char* path, bool write) {
  StorePath(m_configPath, sizeof m_configPath, path);
  if (write) StoreBncsValue("ConfigPath", m_configPath);
}

void cconfig::SetSystemPath(const char* path, bool write) {
  StorePath(m_systemPath, sizeof m_systemPath, path);
  if (write) StoreBncsValue("SystemPath", m_systemPath);
}

void cconfig::SetTempPath(const char* path, bool write) {
  StorePath(m_tempPath, sizeof m_tempPath, path);
  if (write) StoreBncsValue("TempPath", m_tempPath);
}

void cconfig::SetCurrentSystem(const char* name) {
  // The name is stored in this object even when the install database does not open; in that case
  // it is not saved there.
  StorePath(m_currentSystem, sizeof m_currentSystem, name);
  cdatabase database;
  if (database.OpenDatabase(this, DB_KIND_SQLITE, kInstallDatabase)) {
    database.SetParam("CVM", "System", "CurrentSystem", m_currentSystem);
    database.CloseDatabase();
  }
}

void cconfig::WriteSystemSelect(uint32_t selection) {
  // Any selection other than the three known kinds writes NONE, which ReadSystemSelect reads back
  // as 0.
  const char* value = kNone;
  if (selection == ZV_SYSTEM_TAVRINE) value = "TAVRINE";
  if (selection == ZV_SYSTEM_BNCS) value = "BNCS";
  if (selection == ZV_SYSTEM_COLLEDIA) value = "COLLEDIA";
  WritePrivateProfileStringA("SystemSelect", "System", value, kSelectFile);
}

void cconfig::FormLocalDatabasePath(char* dest, size_t size) const {
  // The same folder as GetDatabasesFolder plus the file name. It is not cut at 264 characters,
  // only at the caller's size.
  snprintf(dest, size, "%s/system/%s/databases/local.sql", m_installBasePath, m_currentSystem);
}

int32_t cconfig::ReadWorkstationId() {
  char path[600];
  FormLocalDatabasePath(path, sizeof path);
  int value = 0;
  cdatabase database;
  if (database.OpenDatabase(this, DB_KIND_SQLITE, path)) {
    // A failed read leaves 0, as does a database that does not open, so 0 also stands for no
    // identifier.
    if (!database.GetParam("LOC", "Workstation", "Id", nullptr, &value)) value = 0;
    database.CloseDatabase();
  }
  return value;
}

void cconfig::WriteWorkstationId(int32_t id) {
  char path[600];
  FormLocalDatabasePath(path, sizeof path);
  cdatabase database;
  if (database.OpenDatabase(this, DB_KIND_SQLITE, path)) {
    // Written only when the database opens; otherwise the call does nothing and reports nothing.
    database.SetParamInt("LOC", "Workstation", "Id", id);
    database.CloseDatabase();
  }
}

void cconfig::DumpPaths() const {
  // Each formatted line is cut at 400 bytes before it goes to the debug diagnostics.
  char line[400];
  Diagnose(DIAG_DEBUG, "--------------\n");
  snprintf(line, sizeof line, "Tavrine : Base Filepath  = %s\n", m_installBasePath);
  Diagnose(DIAG_DEBUG, line);
  snprintf(line, sizeof line, "Tavrine : Current System = %s\n", m_currentSystem);
  Diagnose(DIAG_DEBUG, line);
  snprintf(line, sizeof line, "BNCS   : Base Path      = %s\n", m_basePath);
  Diagnose(DIAG_DEBUG, line);
  snprintf(line, sizeof line, "BNCS   : Config Path    = %s\n", m_configPath);
  Diagnose(DIAG_DEBUG, line);
  snprintf(line, sizeof line, "BNCS   : System Path    = %s\n", m_systemPath);
  Diagnose(DIAG_DEBUG, line);
  snprintf(line, sizeof line, "BNCS   : Temp Path      = %s\n", m_tempPath);
  Diagnose(DIAG_DEBUG, line);
  Diagnose(DIAG_DEBUG, "--------------\n");
}
