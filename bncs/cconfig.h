// System paths: which kind of control-system installation this workstation
// runs (the maker's own TAVRINE system, BNCS or Colledia) and where that
// installation keeps its folders. Short-lived: create, ask, delete.
//
// Every path that the object completes ends with "/", so callers append file
// or folder names directly. A field that no step fills holds "NOT_SET".
// Missing INI values are replaced by their defaults and the defaults are
// written back, so the first run on a fresh workstation creates
// "c:\\cvsystem.ini" and the BNCS system configuration file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"
#include "support/ccallback.h"

// On Windows <windows.h> makes GetTempPath a macro for GetTempPathA, which
// would rename the operation below wherever the system headers come first.
// It is this class's own name; the system call is spelled GetTempPathA.
#ifdef GetTempPath
#undef GetTempPath
#endif

// System types.
enum {
  ZV_SYSTEM_TAVRINE = 1,
  ZV_SYSTEM_BNCS = 2,
  ZV_SYSTEM_COLLEDIA = 3,
};

class cconfig : public ccallback {
 public:
  // Skips the system selection and the environment: reads the install
  // database, then the BNCS INI files; the system type ends at 2.
  cconfig();
  // The form the driver uses ("CC_ROOT", "CC_SYSTEM"): honours the selection
  // in "c:\\tavrine_config.ini" and the two environment variables; the
  // system type ends at 2 or 3.
  cconfig(const char* rootVariable, const char* systemVariable);
  virtual ~cconfig();

  // Events of the install database are of no interest here: returns 0.
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  uint32_t GetSystemType() const;

  // Each copies the value into dest (at most size - 1 characters, always
  // terminated when size > 0) and returns dest.
  char* GetBasePath(char* dest, size_t size) const;
  char* GetConfigPath(char* dest, size_t size) const;
  char* GetSystemPath(char* dest, size_t size) const;
  char* GetTempPath(char* dest, size_t size) const;
  char* GetInstallBasePath(char* dest, size_t size) const;
  char* GetCurrentSystem(char* dest, size_t size) const;

  // Folders of the maker's system, built from the install base path and the
  // current system ("%s/system/%s/..."), copied as above.
  char* GetSystemFolder(char* dest, size_t size) const;
  char* GetClientsFolder(char* dest, size_t size) const;
  char* GetDriversFolder(char* dest, size_t size) const;
  char* GetConfigFolder(char* dest, size_t size) const;
  char* GetDatabasesFolder(char* dest, size_t size) const;
  char* GetCacheFolder(char* dest, size_t size) const;
  char* GetDataFolder(char* dest, size_t size) const;
  char* GetLogsFolder(char* dest, size_t size) const;
  char* GetSpeechFolder(char* dest, size_t size) const;

  // Setters change only their own field (no other field is recomputed).
  // With write set they also store the value: the base path in
  // "c:\\cvsystem.ini", the other three in the file named by the base path.
  void SetSystemType(uint32_t type);
  void SetBasePath(const char* path, bool write);
  void SetConfigPath(const char* path, bool write);
  void SetSystemPath(const char* path, bool write);
  void SetTempPath(const char* path, bool write);
  // Also stored in the install database (table "CVM", "System",
  // "CurrentSystem").
  void SetCurrentSystem(const char* name);
  // Writes "TAVRINE" (1), "BNCS" (2), "COLLEDIA" (3) or "NONE" into
  // "c:\\tavrine_config.ini".
  void WriteSystemSelect(uint32_t selection);

  // Workstation number in the maker's local.sql (table "LOC", "Workstation",
  // "Id"); 0 when missing.
  int32_t ReadWorkstationId();
  void WriteWorkstationId(int32_t id);

  // Writes the paths to the debugger output.
  void DumpPaths() const;

 private:
  enum { kPathSize = 257 };  // 256 characters and the terminator

  void ResetFields();
  uint32_t ReadSystemSelect();
  void ReadInstallSettings();
  void ReadBncsPaths();
  void ReadBncsValue(const char* key, const char* def, char* field);
  void StoreBncsValue(const char* key, const char* value);
  char* BuildFolder(const char* format, char* dest, size_t size) const;
  void FormLocalDatabasePath(char* dest, size_t size) const;

  char m_basePath[kPathSize];
  char m_configPath[kPathSize];
  char m_systemPath[kPathSize];
  char m_tempPath[kPathSize];
  char m_installBasePath[kPathSize];
  char m_currentSystem[kPathSize];
  uint32_t m_systemType;
  uint32_t m_systemSelection;
};
