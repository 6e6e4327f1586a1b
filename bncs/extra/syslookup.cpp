/*
 * Reads the workstation number from the "local.sql" settings database in the databases folder,
 * opening it for the given owner or for a local csufu, and writes or reads numbered messages
 * through a profile object under keys of the form "MESSAGE_%04d".
 */
#include "bncs/extra/syslookup.h"

#include <cstdio>
#include <cstring>

#include "bncs/cconfig.h"
#include "bncs/cprofile.h"
#include "bncs/extra/csufu.h"
#include "storage/cdatabase.h"

namespace {

const char kMessageFile[] = "CVSYSMSG.INI";
const char kMessageSection[] = "IAC";

}  // namespace

int32_t GetWorkstationNumber(ccallback* owner) {
  // Room for a 384-byte folder plus the file name; the config object is released once the folder
  // is read.
  char path[384 + 16];
  {
    cconfig config;
    config.GetDatabasesFolder(path, 384);
  }
  strncat(path, "local.sql", sizeof path - strlen(path) - 1);

  int value = 0;
  cdatabase database;
  if (database.OpenDatabase(owner, DB_KIND_SQLITE, path)) {
    // A read that fails sets the value back to 0.
    if (!database.GetParam("LOC", "Workstation", "Id", nullptr, &value)) value = 0;
    database.CloseDatabase();
  }
  return value;
}

int32_t GetWorkstationNumber() {
  csufu owner;
  return GetWorkstationNumber(&owner);
}

int32_t WriteSystemMessage(int32_t number, const char* text) {
  char key[24];
  // Number 7, for example, gives "MESSAGE_0007".
  snprintf(key, sizeof key, "MESSAGE_%04d", number);
  cprofile profile;
  return profile.WriteProfileString(kMessageFile, kMessageSection, key, text);
}

void ReadSystemMessage(int32_t number, char* dest, size_t size) {
  if (dest == nullptr || size == 0) return;
  char key[24];
  snprintf(key, sizeof key, "MESSAGE_%04d", number);
  cprofile profile;
  // The read is capped at 128 bytes, so a size of 200 still reads at most 128.
  profile.ReadProfileString(kMessageFile, kMessageSection, key, dest, size < 128 ? size : 128,
                            "NONE");
}
