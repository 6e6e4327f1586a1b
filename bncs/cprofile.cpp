#include "bncs/cprofile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bncs/cconfig.h"
#include "platform/profile.h"
#include "storage/cdatabase.h"
#include "support/textutil.h"

namespace {

// Stands in for a value that is not in the file; a stored "~~~" counts as
// missing too.
const char kMissing[] = "~~~";

// The value as atoi reads it (leading blanks, a sign, the leading digits; 0
// when there are none), held within 32 bits instead of overflowing.
int32_t ToInt32(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

}  // namespace

cprofile::cprofile()
    : m_colledia(false),
      m_writeBack(true),
      m_systemType(0),
      m_database(nullptr),
      m_databaseOwner(nullptr) {
  cconfig config;
  TakeConfigPath(config);
  m_systemType = config.GetSystemType();
}

cprofile::cprofile(const char* rootVariable, const char* systemVariable)
    : m_colledia(false),
      m_writeBack(true),
      m_systemType(0),
      m_database(nullptr),
      m_databaseOwner(nullptr) {
  cconfig config(rootVariable, systemVariable);
  TakeConfigPath(config);
  m_systemType = config.GetSystemType();
  m_colledia = m_systemType == ZV_SYSTEM_COLLEDIA;
}

cprofile::cprofile(uint32_t systemType)
    : m_colledia(false),
      m_writeBack(true),
      m_systemType(systemType),
      m_database(nullptr),
      m_databaseOwner(nullptr) {
  cconfig* config = new cconfig();
  config->SetSystemType(systemType);
  TakeConfigPath(*config);
  if (systemType != ZV_SYSTEM_TAVRINE) {
    delete config;
    return;
  }
  // The database names the system-paths object as its owner, so that object
  // lives as long as the database does.
  char path[512 + 16];
  config->GetDatabasesFolder(path, 512);
  strncat(path, "global.sql", sizeof path - strlen(path) - 1);
  m_databaseOwner = config;
  m_database = new cdatabase();
  if (!m_database->OpenDatabase(config, DB_KIND_SQLITE, path)) {
    // Without a connection every read yields its default and every write
    // reports failure.
    delete m_database;
    m_database = nullptr;
  }
}

cprofile::~cprofile() {
  if (m_database != nullptr) {
    m_database->CloseDatabase();
    delete m_database;
  }
  delete m_databaseOwner;
}

void cprofile::TakeConfigPath(const cconfig& config) {
  config.GetConfigPath(m_configPath, sizeof m_configPath);
}

const char* cprofile::GetConfigPath() const { return m_configPath; }

void cprofile::SetConfigPath(const char* path) {
  snprintf(m_configPath, sizeof m_configPath, "%s", path != nullptr ? path : "");
}

void cprofile::SetWriteBack(bool flag) { m_writeBack = flag; }

// Colledia keeps the CSI client's settings in "bncs_system.ini"; every other
// name is used in upper case there.
void cprofile::MapFileName(const char* file, char* name, size_t size) const {
  snprintf(name, size, "%s", file);
  if (!m_colledia) return;
  for (char* p = name; *p != '\0'; ++p) *p = (char)toupper((unsigned char)*p);
  if (strcmp(name, "CSI.INI") == 0) snprintf(name, size, "%s", "bncs_system.ini");
}

int32_t cprofile::ReadProfileString(const char* file, const char* section, const char* key,
                                    char* dest, size_t length, const char* def) {
  if (file == nullptr || section == nullptr || key == nullptr) return 0;
  char name[256];
  MapFileName(file, name, sizeof name);
  char path[kPathSize + sizeof name];
  if (strchr(name, ':') == nullptr) {
    snprintf(path, sizeof path, "%s%s", m_configPath, name);
  } else {
    snprintf(path, sizeof path, "%s", name);
  }

  char value[kValueSize];
  GetPrivateProfileStringA(section, key, kMissing, value, sizeof value, path);
  if (strcmp(value, kMissing) != 0) {
    CopyText(dest, length, value);
    return ToInt32(value);
  }
  // Without write-back a missing value stays missing: the destination keeps
  // what the caller put there, which is how such a caller tells "missing".
  if (def == nullptr || !m_writeBack) return 0;
  WritePrivateProfileStringA(section, key, def, path);
  CopyText(dest, length, def);
  return ToInt32(def);
}

int32_t cprofile::ReadProfileInt(const char* file, const char* section, const char* key,
                                 char* dest, size_t length, int32_t def) {
  char text[16];
  snprintf(text, sizeof text, "%d", def);
  return ReadProfileString(file, section, key, dest, length, text);
}

int32_t cprofile::ReadDatabase(int32_t device, const char* section, const char* key, char* dest,
                               size_t length, const char* def) {
  if (section == nullptr || key == nullptr) return 0;
  char table[24];
  snprintf(table, sizeof table, "DEV_%03d", device);
  char value[ZV_DB_TEXT_SIZE];
  if (m_database != nullptr &&
      m_database->GetParam(table, section, key, value, nullptr, sizeof value)) {
    CopyText(dest, length, value);
    return ToInt32(value);
  }
  if (def == nullptr || !m_writeBack) return 0;
  // Only a value known to be missing gets the default stored: after a read
  // that could not tell, a write would replace the value it could not see.
  if (m_database != nullptr && !m_database->LastReadFailed())
    m_database->SetParam(table, section, key, def);
  CopyText(dest, length, def);
  return ToInt32(def);
}

int32_t cprofile::ReadDeviceString(int32_t device, const char* section, const char* key,
                                   char* dest, size_t length, const char* def) {
  if (m_systemType == ZV_SYSTEM_TAVRINE) {
    return ReadDatabase(device, section, key, dest, length, def);
  }
  char file[32];
  snprintf(file, sizeof file, "DEV_%03d.INI", device);
  return ReadProfileString(file, section, key, dest, length, def);
}

int32_t cprofile::ReadDeviceInt(int32_t device, const char* section, const char* key,
                                char* dest, size_t length, int32_t def) {
  char text[16];
  snprintf(text, sizeof text, "%d", def);
  return ReadDeviceString(device, section, key, dest, length, text);
}

int32_t cprofile::WriteDeviceString(int32_t device, const char* section, const char* key,
                                    const char* text) {
  if (section == nullptr || key == nullptr || text == nullptr) return 0;
  if (m_systemType == ZV_SYSTEM_TAVRINE) {
    if (m_database == nullptr) return 0;
    char table[24];
    snprintf(table, sizeof table, "DEV_%03d", device);
    return m_database->SetParam(table, section, key, text) == 0 ? 1 : 0;
  }
  char path[kPathSize + 32];
  snprintf(path, sizeof path, "%s\\DEV_%03d.INI", m_configPath, device);
  return WritePrivateProfileStringA(section, key, text, path) ? 1 : 0;
}

int32_t cprofile::WriteDeviceInt(int32_t device, const char* section, const char* key,
                                 int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteDeviceString(device, section, key, text);
}

int32_t cprofile::WriteProfileString(const char* file, const char* section, const char* key,
                                     const char* text) {
  if (file == nullptr || section == nullptr || key == nullptr || text == nullptr) return 0;
  char name[256];
  MapFileName(file, name, sizeof name);
  char path[kPathSize + sizeof name + 1];
  if (strchr(name, ':') == nullptr) {
    snprintf(path, sizeof path, "%s\\%s", m_configPath, name);
  } else {
    snprintf(path, sizeof path, "%s", name);
  }
  return WritePrivateProfileStringA(section, key, text, path) ? 1 : 0;
}

int32_t cprofile::WriteProfileInt(const char* file, const char* section, const char* key,
                                  int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteProfileString(file, section, key, text);
}
