// The hooks through which the libraries below reach the installation: the
// named logs of clogfile find the system folder, and the settings database's
// profile mode gets its device profile. Both live here, beside the system
// paths and the device profile, because nothing below may call up to them.
#pragma once
#include <cstddef>

// The system folder of the maker's system ("%s/system/%s/", from a
// temporary system-paths object) into buffer; false when it does not fit.
bool GetInstallationSystemFolder(char* buffer, size_t size);

// Installs both hooks. A program that opens named logs or uses profile mode
// calls it once at start-up, before it does either; until then named logs
// stay closed and profile mode finds nothing. Calling it again is harmless.
// Returns true.
bool InstallSystemLookups();
