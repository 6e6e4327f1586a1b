// Device profile: a driver's settings in the form the control system keeps
// them, one INI file per device ("DEV_%03d.INI") and the CSI client's own
// "CSI.INI", all in the config path of the installation. A missing value is
// replaced by its default and the default is written back, so the first start
// of a driver creates its device file with every key it reads.
//
// On a Colledia installation "CSI.INI" is that system's "bncs_system.ini". On
// the maker's own system (type 1) the device operations go to the table
// "DEV_%03d" of the settings database "global.sql" instead of INI files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"
#include "storage/cdbprofile.h"

// On Windows <windows.h> makes WriteProfileString a macro for
// WriteProfileStringA, which would rename the operation below wherever the
// system headers come first. It is this class's own name.
#ifdef WriteProfileString
#undef WriteProfileString
#endif

class cconfig;
class cdatabase;

// The settings database's profile mode works on one of these (cdbprofile).
class cprofile : public cdbprofile {
 public:
  // System paths by default construction (system type 2), no Colledia naming.
  cprofile();
  // System paths constructed with these variable names (the driver passes
  // "CC_ROOT", "CC_SYSTEM"); Colledia naming on when the type is 3.
  cprofile(const char* rootVariable, const char* systemVariable);
  // System paths by default construction with the given type; type 1 opens
  // "global.sql" in the databases folder of the maker's system.
  explicit cprofile(uint32_t systemType);
  virtual ~cprofile();

  // Reads key of section into dest (at most length - 1 characters, always
  // terminated; dest may be null or length 0 when no text is wanted) and
  // returns the value as atoi reads it. A missing key, or one holding "~~~",
  // yields def; def is written back while write-back is on. Without a def a
  // missing key leaves dest untouched and gives 0. A file name containing
  // ':' is a full path, otherwise it names a file in the config path.
  int32_t ReadProfileString(const char* file, const char* section, const char* key, char* dest,
                            size_t length, const char* def) override;
  int32_t ReadProfileInt(const char* file, const char* section, const char* key, char* dest,
                         size_t length, int32_t def);
  int32_t ReadDeviceString(int32_t device, const char* section, const char* key, char* dest,
                           size_t length, const char* def) override;
  int32_t ReadDeviceInt(int32_t device, const char* section, const char* key, char* dest,
                        size_t length, int32_t def);

  // Non-zero on success.
  int32_t WriteDeviceString(int32_t device, const char* section, const char* key,
                            const char* text);
  int32_t WriteDeviceInt(int32_t device, const char* section, const char* key, int32_t value);
  int32_t WriteProfileString(const char* file, const char* section, const char* key,
                             const char* text) override;
  int32_t WriteProfileInt(const char* file, const char* section, const char* key, int32_t value);

  const char* GetConfigPath() const;
  void SetConfigPath(const char* path);
  void SetWriteBack(bool flag);

 private:
  enum { kPathSize = 256, kValueSize = 256 };

  void TakeConfigPath(const cconfig& config);
  void MapFileName(const char* file, char* name, size_t size) const;
  int32_t ReadDatabase(int32_t device, const char* section, const char* key, char* dest,
                       size_t length, const char* def);

  char m_configPath[kPathSize];
  bool m_colledia;
  bool m_writeBack;
  uint32_t m_systemType;
  cdatabase* m_database;
  // Owner of m_database (type 1 only): kept as long as the database is.
  cconfig* m_databaseOwner;
};
