// System-wide lookups that find their files through the installation's
// folders: the workstation number kept in the maker's local settings
// database, and numbered system messages kept in "CVSYSMSG.INI" (section
// "IAC", key "MESSAGE_%04d") in the config path.
#pragma once
#include <cstddef>
#include <cstdint>

class ccallback;

// Table "LOC", section "Workstation", parameter "Id" of "local.sql" in the
// databases folder of the maker's system; 0 when it cannot be read. The
// owner only receives the database's events (none are raised); without an
// argument a csufu stands in.
int32_t GetWorkstationNumber(ccallback* owner);
int32_t GetWorkstationNumber();

// Non-zero when the message was written.
int32_t WriteSystemMessage(int32_t number, const char* text);
// Reads message number into dest (at most 127 characters, fewer when size is
// smaller; always terminated). A missing message yields "NONE", which is
// written back into the file.
void ReadSystemMessage(int32_t number, char* dest, size_t size = 128);
