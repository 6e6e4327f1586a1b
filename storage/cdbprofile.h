// The device profile as the settings database's profile mode uses it: the
// device's own INI values and the INI files they name. The device profile
// (bncs/cprofile.h) is one; it lives above storage, so the database gets it
// from a maker that the installation's library installs
// (cdatabase::SetProfileMaker).
#pragma once
#include <cstddef>
#include <cstdint>

// On Windows <windows.h> makes WriteProfileString a macro for
// WriteProfileStringA; here it is the operation's own name.
#ifdef WriteProfileString
#undef WriteProfileString
#endif

class cdbprofile {
 public:
  virtual ~cdbprofile() {}

  // As the device profile reads and writes them (bncs/cprofile.h).
  virtual int32_t ReadDeviceString(int32_t device, const char* section, const char* key,
                                   char* dest, size_t length, const char* def) = 0;
  virtual int32_t ReadProfileString(const char* file, const char* section, const char* key,
                                    char* dest, size_t length, const char* def) = 0;
  virtual int32_t WriteProfileString(const char* file, const char* section, const char* key,
                                     const char* text) = 0;
};
