// System-wide lookups: workstation number, system messages, named logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bncs/cconfig.h"
#include "bncs/extra/csufu.h"
#include "bncs/extra/syslookup.h"
#include "bncs/installhooks.h"
#include "support/clogfile.h"
#include "tests/install/installfixture.h"

namespace {

class SystemLookups : public InstallTest {};

TEST_F(SystemLookups, WorkstationNumberFromLocalDatabase) {
  EXPECT_EQ(GetWorkstationNumber(), 0);  // fresh prefix: nothing to read

  MakeInstallDatabase("d:\\tav", "main");
  EXPECT_EQ(GetWorkstationNumber(), 0);  // no local.sql yet
  EXPECT_FALSE(Exists("d:\\tav/system/main/databases/local.sql"));

  MakeDatabase("d:\\tav/system/main/databases/local.sql", "LOC",
               {{"Workstation", "Id", "31"}, {"Other", "Id", "99"}});
  EXPECT_EQ(GetWorkstationNumber(), 31);
  csufu owner;
  EXPECT_EQ(GetWorkstationNumber(&owner), 31);
  EXPECT_EQ(owner.OnCallback(0, 2049, 0, 0, 0, nullptr), 0);
}

TEST_F(SystemLookups, WorkstationNumberThatIsNoNumber) {
  MakeInstallDatabase("d:\\tav", "main");
  MakeDatabase("d:\\tav/system/main/databases/local.sql", "LOC",
               {{"Workstation", "Id", "it's 12"}});
  EXPECT_EQ(GetWorkstationNumber(), 0);
}

TEST_F(SystemLookups, SystemMessagesInCvSysMsg) {
  WriteFile("c:\\windows\\CVSYSMSG.INI", "[IAC]\r\nMESSAGE_0012=Router 3 offline\r\n");
  char text[128];
  ReadSystemMessage(12, text);
  EXPECT_STREQ(text, "Router 3 offline");

  // Missing: "NONE", written back.
  ReadSystemMessage(7, text);
  EXPECT_STREQ(text, "NONE");
  EXPECT_EQ(Ini("c:\\windows\\CVSYSMSG.INI", "IAC", "MESSAGE_0007"), "NONE");

  EXPECT_NE(WriteSystemMessage(7, "Tally link up"), 0);
  ReadSystemMessage(7, text);
  EXPECT_STREQ(text, "Tally link up");
  EXPECT_NE(WriteSystemMessage(12345, "wide"), 0);
  EXPECT_EQ(Ini("c:\\windows\\CVSYSMSG.INI", "IAC", "MESSAGE_12345"), "wide");
}

TEST_F(SystemLookups, SystemMessageIsCutTo127Characters) {
  WriteFile("c:\\windows\\CVSYSMSG.INI",
            "[IAC]\r\nMESSAGE_0001=" + std::string(200, 'm') + "\r\n");
  char text[200];
  ReadSystemMessage(1, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(127, 'm'));
  char small[10];
  ReadSystemMessage(1, small, sizeof small);
  EXPECT_EQ(std::string(small), std::string(9, 'm'));
}

// Linking the system paths installs nothing: a program that wants named logs
// asks for the lookup, so its logs never depend on what else it links. (In a
// process of its own, before any test could have installed it.)
TEST_F(SystemLookups, NothingIsInstalledUntilTheProgramAsks) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        clogfile log("early", clogfile::MODE_SINGLE);
        exit(log.IsOpen() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "no system folder lookup installed");
}

TEST_F(SystemLookups, NamedLogsLiveUnderTheSystemLogsFolder) {
  MakeInstallDatabase("d:\\tav", "main");
  WriteFile("d:\\tav/system/main/readme.txt", "");
  InstallSystemLookups();
  char folder[384];
  ASSERT_TRUE(GetInstallationSystemFolder(folder, sizeof folder));
  EXPECT_STREQ(folder, "d:\\tav/system/main/");
  EXPECT_FALSE(GetInstallationSystemFolder(folder, 5));

  {
    // Daily mode: the name is the folder of the dated files, created on the
    // second attempt.
    clogfile log("dev", clogfile::MODE_DAILY);
    EXPECT_TRUE(log.IsOpen());
    log.WriteLog("%s", "hello");
  }
  EXPECT_TRUE(Exists("d:\\tav/system/main/logs/dev.log"));
  {
    clogfile log("events.txt", clogfile::MODE_SINGLE, clogfile::FORMAT_BARE);
    EXPECT_TRUE(log.IsOpen());
  }
  EXPECT_TRUE(Exists("d:\\tav/system/main/logs/events.txt"));
  {
    clogfile log("audio", "mix", clogfile::MODE_SINGLE, clogfile::FORMAT_SECONDS);
    EXPECT_TRUE(log.IsOpen());
  }
  EXPECT_TRUE(Exists("d:\\tav/system/main/logs/audio/mix.log"));
  {
    clogfile log;
    EXPECT_EQ(log.OpenDeviceLog(7), 1);
  }
  EXPECT_TRUE(Exists("d:\\tav/system/main/logs/DEV_007.log"));
}

// The logs of an installation land beside its databases whatever form its
// base path takes: a drive path, a POSIX path, or none at all (the folder
// then starts at "/").
TEST_F(SystemLookups, LogsAndDatabasesShareTheSystemFolder) {
  InstallSystemLookups();
  const std::string posix = root_->Path() + "/tav";
  for (const std::string& base : {std::string("d:\\tav"), posix, std::string()}) {
    SCOPED_TRACE("base path '" + base + "'");
    std::remove(Native("c:/Program Files/tavrine/install.sql").c_str());
    MakeInstallDatabase(base.c_str(), "main");
    char folder[384];
    ASSERT_TRUE(GetInstallationSystemFolder(folder, sizeof folder));
    EXPECT_EQ(base + "/system/main/", folder);
    char databases[384];
    cconfig().GetDatabasesFolder(databases, sizeof databases);
    EXPECT_EQ(std::string(folder) + "databases/", databases);
    if (base.empty()) continue;  // the root of this machine is not the test's
    MakeDatabase((std::string(databases) + "local.sql").c_str(), "LOC",
                 {{"Workstation", "Id", "12"}});
    EXPECT_EQ(GetWorkstationNumber(), 12);
    { clogfile log("dev", clogfile::MODE_SINGLE); }
    // One mapping for both: the log sits beside the database it was read with.
    const std::string local = Native((std::string(databases) + "local.sql").c_str());
    const std::string system = local.substr(0, local.size() - strlen("databases/local.sql"));
    EXPECT_TRUE(NativeExists(system + "logs/dev.log")) << system;
  }
}

}  // namespace
