#include "bncs/installhooks.h"

#include <cstdio>
#include <cstring>

#include "bncs/cconfig.h"
#include "bncs/cprofile.h"
#include "storage/cdatabase.h"
#include "support/clogfile.h"

namespace {

// Profile mode's device profile: default construction, as the database
// itself made it when it could still see the class.
cdbprofile* MakeDeviceProfile() { return new cprofile(); }

}  // namespace

bool GetInstallationSystemFolder(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  char folder[384];
  {
    cconfig config;
    config.GetSystemFolder(folder, sizeof folder);
  }
  if (strlen(folder) >= size) {
    buffer[0] = '\0';
    return false;
  }
  // Used as formed, as the installation's databases are: both are folders
  // of the same system folder, so its logs land beside its databases
  // whatever form the base path takes.
  snprintf(buffer, size, "%s", folder);
  return true;
}

bool InstallSystemLookups() {
  clogfile::SetSystemFolderLookup(&GetInstallationSystemFolder);
  cdatabase::SetProfileMaker(&MakeDeviceProfile);
  return true;
}
