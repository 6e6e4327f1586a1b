// System paths on fresh and prepared installations.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bncs/cconfig.h"
#include "platform/paths.h"
#include "tests/install/installfixture.h"

namespace {

// Holds the system type and every path query as std::string, so each value stays the same after
// the shared char buffer is reused.
struct Paths {
  uint32_t type;
  std::string base, config, system, temp, installBase, current;
};

// Reuses one 384-byte buffer for all six queries; each result is copied into its string before the
// next call overwrites b. The buffer is larger than the 256-character lengths that later tests
// expect, so any cut seen there comes from cconfig, not from this buffer.
Paths Read(const cconfig& c) {
  char b[384];
  Paths p;
  p.type = c.GetSystemType();
  p.base = c.GetBasePath(b, sizeof b);
  p.config = c.GetConfigPath(b, sizeof b);
  p.system = c.GetSystemPath(b, sizeof b);
  p.temp = c.GetTempPath(b, sizeof b);
  p.installBase = c.GetInstallBasePath(b, sizeof b);
  p.current = c.GetCurrentSystem(b, sizeof b);
  return p;
}

// Sorts the names so comparisons do not depend on the order in which the folder is listed.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  port_listdir(folder.c_str(), &names);
  std::sort(names.begin(), names.end());
  return names;
}

class SystemPaths : public InstallTest {};

// Stored folder values have no trailing separator (c:\windows in the file), and the getters append
// "/", so c:\windows comes back as c:\windows/.
void ExpectFreshBncsDefaults(const Paths& p) {
  EXPECT_EQ(p.type, 2u);
  EXPECT_EQ(p.base, "c:\\bncs_config.ini");
  EXPECT_EQ(p.config, "c:\\windows/");
  EXPECT_EQ(p.system, "c:\\windows/");
  EXPECT_EQ(p.temp, "c:\\temp/");
  EXPECT_EQ(p.installBase, "NOT_SET");
  EXPECT_EQ(p.current, "NOT_SET");
}

// The inner scope destroys c before the files are checked, so anything it writes by the end of its
// life is included in the listing below.
TEST_F(SystemPaths, FreshPrefixWritesTheBncsDefaults) {
  {
    cconfig c("CC_ROOT", "CC_SYSTEM");
    ExpectFreshBncsDefaults(Read(c));
  }
  // Exactly these files and keys, nothing else on drive c.
  EXPECT_EQ(Entries(Native("c:\\")),
            (std::vector<std::string>{"bncs_config.ini", "cvsystem.ini", "windows"}));
  // Ini gives "<missing>" for an absent key, so this checks that the fresh start writes only the
  // BNCS pointer in cvsystem.ini.
  EXPECT_EQ(Ini("c:\\cvsystem.ini", "BNCS", "SystemConfigFilePath"), "c:\\bncs_config.ini");
  EXPECT_EQ(Ini("c:\\cvsystem.ini", "System", "SystemPath"), "<missing>");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "Config", "ConfigPath"), "c:\\windows");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "Config", "SystemPath"), "c:\\windows");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "Config", "TempPath"), "c:\\temp");

  // A second start reads what the first wrote: no separator is doubled.
  cconfig again("CC_ROOT", "CC_SYSTEM");
  // The second object reads c:\windows back and appends "/" once; storing the value with its slash
  // would make this c:\windows//.
  ExpectFreshBncsDefaults(Read(again));
  cconfig byDefault;
  ExpectFreshBncsDefaults(Read(byDefault));
}

// With both variables set, the paths are root + "/" + system + "/": "d:\cc" and "site1" give
// "d:\cc/site1/", and config adds "config/system/".
TEST_F(SystemPaths, CollediaTakesTheEnvironmentAndWritesNothing) {
  setenv("CC_ROOT", "d:\\cc", 1);
  setenv("CC_SYSTEM", "site1", 1);
  cconfig c("CC_ROOT", "CC_SYSTEM");
  Paths p = Read(c);
  EXPECT_EQ(p.type, 3u);
  EXPECT_EQ(p.base, "d:\\cc/site1/");
  EXPECT_EQ(p.system, "d:\\cc/site1/");
  EXPECT_EQ(p.config, "d:\\cc/site1/config/system/");
  EXPECT_EQ(p.temp, "d:\\cc/site1/temp/");
  EXPECT_EQ(p.installBase, "NOT_SET");
  EXPECT_EQ(p.current, "NOT_SET");
  EXPECT_EQ(Entries(Native("c:\\")), (std::vector<std::string>{"windows"}));
  EXPECT_FALSE(Exists("d:\\"));

  // Default construction never looks at the environment.
  cconfig byDefault;
  // Type 2 here, although both variables are still set.
  EXPECT_EQ(byDefault.GetSystemType(), 2u);
}

// Each pass clears both variables and sets only one, so a half-set environment must give the same
// defaults as an empty one.
TEST_F(SystemPaths, OnlyOneVariableCountsAsNeither) {
  for (const char* set : {"CC_ROOT", "CC_SYSTEM"}) {
    SCOPED_TRACE(set);
    unsetenv("CC_ROOT");
    unsetenv("CC_SYSTEM");
    setenv(set, "x", 1);
    cconfig c("CC_ROOT", "CC_SYSTEM");
    ExpectFreshBncsDefaults(Read(c));
  }
}

// The selection file decides between the environment, the BNCS files and the
// install database. "install" tells whether the install database was read.
struct SelectionCase {
  // nullptr means no selection file is written, which is different from an empty selection (the ""
  // row).
  const char* selection;  // nullptr: no selection file
  bool bncsConfigExists;
  uint32_t type;
  bool install;
};

TEST_F(SystemPaths, SelectionFileDecides) {
  const SelectionCase cases[] = {
      {nullptr, false, 3, false},     {nullptr, true, 3, false},
      {"COLLEDIA", true, 3, false},   {"Colledia", false, 3, false},
      {"BNCS", true, 2, false},       {"BNCS", false, 2, true},
      {"TAVRINE", true, 2, true},     {"TAVRINE", false, 2, true},
      {"bncs", true, 3, false},       {"NONE", false, 3, false},
      {"", false, 3, false},
  };
  for (const SelectionCase& k : cases) {
    SCOPED_TRACE(std::string(k.selection ? k.selection : "(no file)") +
                 (k.bncsConfigExists ? " with bncs_config.ini" : ""));
    // Resets the fixture so each row starts from a fresh prefix; the variables and install
    // database are set up again after SetUp for that reason.
    TearDown();
    SetUp();
    setenv("CC_ROOT", "d:\\cc", 1);
    setenv("CC_SYSTEM", "site1", 1);
    MakeInstallDatabase("d:\\tav", "main");
    if (k.selection) {
      WriteFile("c:\\tavrine_config.ini",
                std::string("[SystemSelect]\r\nSystem=") + k.selection + "\r\n");
    }
    if (k.bncsConfigExists) {
      WriteFile("c:\\bncs_config.ini",
                "[Config]\r\nConfigPath=e:\\cfg\r\nSystemPath=e:\\sys\r\nTempPath=e:\\tmp\r\n");
    }
    cconfig c("CC_ROOT", "CC_SYSTEM");
    Paths p = Read(c);
    EXPECT_EQ(p.type, k.type);
    EXPECT_EQ(p.installBase, k.install ? "d:\\tav" : "NOT_SET");
    EXPECT_EQ(p.current, k.install ? "main" : "NOT_SET");
    // Type-3 rows check only the config path, which comes from the environment.
    if (k.type == 2) {
      EXPECT_EQ(p.base, "c:\\bncs_config.ini");
      EXPECT_EQ(p.config, k.bncsConfigExists ? "e:\\cfg/" : "c:\\windows/");
      EXPECT_EQ(p.system, k.bncsConfigExists ? "e:\\sys/" : "c:\\windows/");
      EXPECT_EQ(p.temp, k.bncsConfigExists ? "e:\\tmp/" : "c:\\temp/");
    } else {
      EXPECT_EQ(p.config, "d:\\cc/site1/config/system/");
    }
  }
}

// Numbers 1 to 3 name the three systems and 7 writes "NONE", which reads back as type 3. A
// separate reader object ensures that the type comes from the file and not from the writer's
// state.
TEST_F(SystemPaths, WriteSystemSelectReadsBack) {
  setenv("CC_ROOT", "d:\\cc", 1);
  setenv("CC_SYSTEM", "site1", 1);
  const struct {
    uint32_t selection;
    const char* text;
    uint32_t type;
  } cases[] = {{1, "TAVRINE", 2}, {2, "BNCS", 2}, {3, "COLLEDIA", 3}, {7, "NONE", 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    cconfig writer("CC_ROOT", "CC_SYSTEM");
    writer.WriteSystemSelect(k.selection);
    EXPECT_EQ(Ini("c:\\tavrine_config.ini", "SystemSelect", "System"), k.text);
    cconfig reader("CC_ROOT", "CC_SYSTEM");
    EXPECT_EQ(reader.GetSystemType(), k.type);
  }
}

// NONE counts as a missing value: ConfigPath falls back to c:\windows and is written back, and
// SystemPath=NONE in cvsystem.ini gives the default base file and adds the BNCS pointer.
TEST_F(SystemPaths, NoneValuesCountAsMissing) {
  WriteFile("c:\\cvsystem.ini", "[System]\r\nSystemPath=NONE\r\n");
  WriteFile("c:\\bncs_config.ini",
            "[Config]\r\nConfigPath=NONE\r\nSystemPath=e:\\sys\\\r\nTempPath=e:/tmp/\r\n");
  cconfig c("CC_ROOT", "CC_SYSTEM");
  Paths p = Read(c);
  EXPECT_EQ(p.base, "c:\\bncs_config.ini");
  EXPECT_EQ(p.config, "c:\\windows/");
  // A value that already ends in a separator still gets "/".
  EXPECT_EQ(p.system, "e:\\sys\\/");
  EXPECT_EQ(p.temp, "e:/tmp//");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "Config", "ConfigPath"), "c:\\windows");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "Config", "SystemPath"), "e:\\sys\\");
  EXPECT_EQ(Ini("c:\\cvsystem.ini", "BNCS", "SystemConfigFilePath"), "c:\\bncs_config.ini");
}

// cvsystem.ini's SystemPath names the configuration file itself. The defaults go into that file,
// bncs_config.ini is not created, and no BNCS pointer is written.
TEST_F(SystemPaths, CvSystemNamesTheConfigurationFile) {
  WriteFile("c:\\cvsystem.ini", "[System]\r\nSystemPath=d:\\site\\bncs.ini\r\n");
  WriteFile("d:\\site\\readme.txt", "");
  cconfig c;
  Paths p = Read(c);
  EXPECT_EQ(p.base, "d:\\site\\bncs.ini");
  EXPECT_EQ(p.config, "c:\\windows/");
  // The defaults land in the named file.
  EXPECT_EQ(Ini("d:\\site\\bncs.ini", "Config", "TempPath"), "c:\\temp");
  EXPECT_FALSE(Exists("c:\\bncs_config.ini"));
  EXPECT_EQ(Ini("c:\\cvsystem.ini", "BNCS", "SystemConfigFilePath"), "<missing>");
}

// Folders are install base + "/system/" + current system + "/" + subfolder + "/". Only speech is
// under temp, and it has no trailing "/".
TEST_F(SystemPaths, InstallDatabaseGivesTheMakersFolders) {
  MakeInstallDatabase("d:\\tav", "main");
  cconfig c;
  char b[384];
  EXPECT_STREQ(c.GetInstallBasePath(b, sizeof b), "d:\\tav");
  EXPECT_STREQ(c.GetCurrentSystem(b, sizeof b), "main");
  EXPECT_STREQ(c.GetSystemFolder(b, sizeof b), "d:\\tav/system/main/");
  EXPECT_STREQ(c.GetClientsFolder(b, sizeof b), "d:\\tav/system/main/clients/");
  EXPECT_STREQ(c.GetDriversFolder(b, sizeof b), "d:\\tav/system/main/drivers/");
  EXPECT_STREQ(c.GetConfigFolder(b, sizeof b), "d:\\tav/system/main/config/");
  EXPECT_STREQ(c.GetDatabasesFolder(b, sizeof b), "d:\\tav/system/main/databases/");
  EXPECT_STREQ(c.GetCacheFolder(b, sizeof b), "d:\\tav/system/main/cache/");
  EXPECT_STREQ(c.GetDataFolder(b, sizeof b), "d:\\tav/system/main/data/");
  EXPECT_STREQ(c.GetLogsFolder(b, sizeof b), "d:\\tav/system/main/logs/");
  EXPECT_STREQ(c.GetSpeechFolder(b, sizeof b), "d:\\tav/temp/speech");
  EXPECT_EQ(c.GetSystemType(), 2u);

  // Stored back into the install database.
  c.SetCurrentSystem("spare");
  EXPECT_STREQ(c.GetCurrentSystem(b, sizeof b), "spare");
  EXPECT_EQ(DatabaseValue("c:/Program Files/tavrine/install.sql", "CVM", "System",
                          "CurrentSystem"),
            "spare");
}

TEST_F(SystemPaths, InstallDatabaseWithoutValuesEmptiesTheFields) {
  MakeDatabase("c:/Program Files/tavrine/install.sql", "CVM", {});
  cconfig c;
  Paths p = Read(c);
  // A database without values gives empty strings, not "NOT_SET".
  EXPECT_EQ(p.installBase, "");
  EXPECT_EQ(p.current, "");
}

TEST_F(SystemPaths, WorkstationIdInLocalDatabase) {
  MakeInstallDatabase("d:\\tav", "main");
  // The local database sits in the current system's databases folder, so changing the system moves
  // where it is looked for.
  const char* local = "d:\\tav/system/main/databases/local.sql";
  MakeDatabase(local, "LOC", {{"Workstation", "Id", "23"}});
  cconfig c;
  EXPECT_EQ(c.ReadWorkstationId(), 23);
  c.WriteWorkstationId(45);
  EXPECT_EQ(DatabaseValue(local, "LOC", "Workstation", "Id"), "45");
  EXPECT_EQ(c.ReadWorkstationId(), 45);

  // No local database: 0, and none is created in a missing folder.
  cconfig fresh;
  // The "other" system's folder does not exist, so reading gives 0 and no file is created there.
  fresh.SetCurrentSystem("other");
  EXPECT_EQ(fresh.ReadWorkstationId(), 0);
  EXPECT_FALSE(Exists("d:\\tav/system/other/databases/local.sql"));
}

// A true flag stores the value in the file and false does not. Getters on the same object return
// the value as set, without the appended "/". SetSystemType does not change the base path.
TEST_F(SystemPaths, SettersChangeOnlyTheirFieldAndStoreWhereRead) {
  {
    cconfig c;
    c.SetConfigPath("e:\\drivers", true);
    c.SetSystemPath("e:\\system", true);
    c.SetTempPath("e:\\scratch", false);
    c.SetSystemType(3);
    Paths p = Read(c);
    EXPECT_EQ(p.config, "e:\\drivers");
    EXPECT_EQ(p.type, 3u);
    EXPECT_EQ(p.base, "c:\\bncs_config.ini");
  }
  // Setters store under section System, and the next object reads them from there.
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "System", "ConfigPath"), "e:\\drivers");
  EXPECT_EQ(Ini("c:\\bncs_config.ini", "System", "TempPath"), "<missing>");
  cconfig next;
  Paths p = Read(next);
  EXPECT_EQ(p.config, "e:\\drivers/");
  EXPECT_EQ(p.system, "e:\\system/");
  EXPECT_EQ(p.temp, "c:\\temp/");

  // The base path is stored in cvsystem.ini as the BNCS pointer, not in bncs_config.ini.
  next.SetBasePath("d:\\bncs\\site.ini", true);
  EXPECT_EQ(Ini("c:\\cvsystem.ini", "BNCS", "SystemConfigFilePath"), "d:\\bncs\\site.ini");
}

// The dump goes to stderr as eight lines, with dashes above and below the six values, and shows
// the appended "/" on folders.
TEST_F(SystemPaths, DumpPathsWritesEightLines) {
  cconfig c;
  testing::internal::CaptureStderr();
  c.DumpPaths();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "--------------\n"
            "Tavrine : Base Filepath  = NOT_SET\n"
            "Tavrine : Current System = NOT_SET\n"
            "BNCS   : Base Path      = c:\\bncs_config.ini\n"
            "BNCS   : Config Path    = c:\\windows/\n"
            "BNCS   : System Path    = c:\\windows/\n"
            "BNCS   : Temp Path      = c:\\temp/\n"
            "--------------\n");
}

TEST_F(SystemPaths, QueriesAreBoundedByTheCallersBuffer) {
  cconfig c;
  char small[6] = "xxxxx";
  // Six bytes hold five characters plus the terminator, so "c:\bncs_config.ini" is cut to "c:\bn".
  EXPECT_STREQ(c.GetBasePath(small, sizeof small), "c:\\bn");
  char one[1] = {'x'};
  // Size 0 is passed with a one-byte array, so any write would change the 'x'.
  c.GetConfigPath(one, 0);  // nothing may be written
  EXPECT_EQ(one[0], 'x');
}

TEST_F(SystemPaths, OverlongEnvironmentIsCutNotOverrun) {
  // The root is 303 characters. Base and config are both cut to 256, the cut is reported on
  // stderr, and the first 256 characters still match the root.
  std::string root = "d:\\" + std::string(300, 'r');
  setenv("CC_ROOT", root.c_str(), 1);
  setenv("CC_SYSTEM", "site1", 1);
  testing::internal::CaptureStderr();
  cconfig c("CC_ROOT", "CC_SYSTEM");
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("cut"), std::string::npos);
  Paths p = Read(c);
  EXPECT_EQ(p.type, 3u);
  EXPECT_EQ(p.base.size(), 256u);
  EXPECT_EQ(p.config.size(), 256u);
  EXPECT_EQ(p.base.compare(0, root.size() > 256 ? 256 : root.size(), root, 0, 256), 0);
}

TEST_F(SystemPaths, DamagedIniFilesGiveClearValues) {
  // Binary bytes, a NUL inside a line, and a value line that never ends.
  std::string binary = std::string("\x80\x01\x02\r\n[Config]\r\nConfigPath=e:\\c\0fg\r\n", 35) +
                       "SystemPath=\x01\x02\x7f\x80\r\nTempPath=" + std::string(1 << 20, 't');
  WriteFile("c:\\bncs_config.ini", binary);
  cconfig c;
  Paths p = Read(c);
  EXPECT_EQ(p.type, 2u);
  // Every folder value stays within 256 characters and still ends in '/'.
  for (const std::string* s : {&p.config, &p.system, &p.temp}) {
    EXPECT_LE(s->size(), 256u);
    EXPECT_EQ(s->back(), '/');
  }
  // The million-character value is cut to 255 characters, and the appended "/" brings it to 256.
  EXPECT_EQ(p.temp, std::string(255, 't') + "/");
  // A cvsystem.ini that is nothing but an endless line is no configuration.
  WriteFile("c:\\cvsystem.ini", std::string(1 << 20, 'x'));
  cconfig again;
  // An unreadable cvsystem.ini leaves the default base file.
  EXPECT_EQ(Read(again).base, "c:\\bncs_config.ini");
}

}  // namespace
