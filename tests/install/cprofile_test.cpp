// Device profile: INI files with write-back of defaults, Colledia naming,
// full paths, and the settings-database form of the maker's system.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstring>
#include <string>

#include "bncs/cprofile.h"
#include "tests/install/installfixture.h"

namespace {

class DeviceProfile : public InstallTest {};

// What the driver reads at start-up, on a fresh workstation.
TEST_F(DeviceProfile, FirstStartCreatesTheFilesWithEveryKey) {
  // SetUp cleared CC_ROOT and CC_SYSTEM, so naming the variables finds neither and the config path
  // falls back to the Windows folder, which is what a fresh workstation sees.
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  EXPECT_STREQ(profile.GetConfigPath(), "c:\\windows/");

  // A missing key with a default is answered with the default and written back, which the Ini
  // checks further down confirm on disk.
  EXPECT_EQ(profile.ReadProfileInt("CSI.INI", "Network", "Workstation", nullptr, 0, 0), 0);
  char address[21] = "untouched";
  EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", "IP_Address", address, 20, "0.0.0.0"), 0);
  EXPECT_STREQ(address, "0.0.0.0");
  // Device number 7 selects the file DEV_007.INI (three digits, zero-padded) in the config folder.
  EXPECT_EQ(profile.ReadDeviceInt(7, "zelvanor", "IP_Port", nullptr, 0, 50009), 50009);
  for (const char* key : {"DebugMode", "LoggingMode", "CaptureMode", "EnableMEbanks"}) {
    // A null destination with length 0 still gives the numeric value and still writes the default
    // back.
    EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", key, nullptr, 0, "0"), 0) << key;
  }

  // Ini reads the file straight through the system profile call, independent of cprofile, with a
  // backslash path.
  EXPECT_EQ(Ini("c:\\windows\\CSI.INI", "Network", "Workstation"), "0");
  const char* dev = "c:\\windows\\DEV_007.INI";
  EXPECT_EQ(Ini(dev, "zelvanor", "IP_Address"), "0.0.0.0");
  EXPECT_EQ(Ini(dev, "zelvanor", "IP_Port"), "50009");
  for (const char* key : {"DebugMode", "LoggingMode", "CaptureMode", "EnableMEbanks"}) {
    EXPECT_EQ(Ini(dev, "zelvanor", key), "0") << key;
  }

  // The switches are written as the driver changes them, and read back.
  EXPECT_NE(profile.WriteDeviceString(7, "zelvanor", "LoggingMode", "1"), 0);
  // WriteDeviceInt stores the number as decimal text, so the read below parses "4000".
  EXPECT_NE(profile.WriteDeviceInt(7, "zelvanor", "IP_Port", 4000), 0);
  // A second object is used so the values are shown to come from the file, not from anything the
  // first object holds.
  cprofile later("CC_ROOT", "CC_SYSTEM");
  EXPECT_EQ(later.ReadDeviceString(7, "zelvanor", "LoggingMode", nullptr, 0, "0"), 1);
  EXPECT_EQ(later.ReadDeviceInt(7, "zelvanor", "IP_Port", nullptr, 0, 50009), 4000);
}

TEST_F(DeviceProfile, MarkerValueCountsAsMissing) {
  // "~~~" is the marker for a value that is present in the file but counts as missing.
  WriteFile("c:\\windows\\DEV_003.INI", "[zelvanor]\r\nIP_Address=~~~\r\nIP_Port=~~~\r\n");
  cprofile profile;
  char address[32] = "";
  // With a default, the marker is replaced both in the destination and in the file.
  profile.ReadDeviceString(3, "zelvanor", "IP_Address", address, sizeof address, "10.0.0.1");
  EXPECT_STREQ(address, "10.0.0.1");
  EXPECT_EQ(Ini("c:\\windows\\DEV_003.INI", "zelvanor", "IP_Address"), "10.0.0.1");
  // Without a default a marker stays what it is: missing.
  char port[8] = "keep";
  // With a null default there is nothing to substitute: the call returns 0, and neither dest nor
  // the file is changed.
  EXPECT_EQ(profile.ReadDeviceString(3, "zelvanor", "IP_Port", port, sizeof port, nullptr), 0);
  EXPECT_STREQ(port, "keep");
}

TEST_F(DeviceProfile, MissingKeyWithoutDefaultWritesNothing) {
  cprofile profile;
  char dest[8] = "keep";
  // No default means no copy and no write, so not even an empty file is created.
  EXPECT_EQ(profile.ReadProfileString("X.INI", "S", "K", dest, sizeof dest, nullptr), 0);
  EXPECT_STREQ(dest, "keep");
  EXPECT_FALSE(Exists("c:\\windows\\X.INI"));
}

TEST_F(DeviceProfile, WithoutWriteBackAMissingValueStaysMissing) {
  cprofile profile;
  // With write-back off, the default is not copied either: dest keeps "keep", the call returns 0
  // and no file appears.
  profile.SetWriteBack(false);
  char dest[16] = "keep";
  EXPECT_EQ(profile.ReadProfileString("X.INI", "S", "K", dest, sizeof dest, "42"), 0);
  EXPECT_STREQ(dest, "keep");
  EXPECT_FALSE(Exists("c:\\windows\\X.INI"));
  profile.SetWriteBack(true);
  // With write-back on again, the default "43" is copied, returned as 43 and stored.
  EXPECT_EQ(profile.ReadProfileString("X.INI", "S", "K", dest, sizeof dest, "43"), 43);
  EXPECT_EQ(Ini("c:\\windows\\X.INI", "S", "K"), "43");
}

// Conversion stops at the first non-digit ("123abc" gives 123, "0x1F" gives 0 at the 'x'), allows
// leading spaces and a sign, and clamps overflow to the int32 limits; a stored empty string gives
// 0, not the default.
TEST_F(DeviceProfile, ValuesConvertAsLeadingDigits) {
  const struct {
    const char* stored;
    int32_t result;
  } cases[] = {{"abc", 0},          {"123abc", 123},         {"  -17", -17},
               {"", 0},             {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
               {"0x1F", 0},         {"50009", 50009}};
  cprofile profile;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    // Each case rewrites the file while the same profile object stays alive, so each read must go
    // to disk.
    WriteFile("c:\\windows\\DEV_009.INI", std::string("[zelvanor]\r\nIP_Port=") + k.stored + "\r\n");
    EXPECT_EQ(profile.ReadDeviceInt(9, "zelvanor", "IP_Port", nullptr, 0, 50009), k.result);
  }
}

TEST_F(DeviceProfile, CopiesAreBoundedAndTerminated) {
  std::string longValue(300, 'v');
  WriteFile("c:\\windows\\DEV_004.INI", "[zelvanor]\r\nIP_Address=" + longValue + "\r\n");
  cprofile profile;
  char small[6];
  // Filling with 'z' makes a missing terminator show up in the STREQ check.
  memset(small, 'z', sizeof small);
  profile.ReadDeviceString(4, "zelvanor", "IP_Address", small, sizeof small, "0.0.0.0");
  // The copy is bounded by the destination: 6 bytes hold 5 characters and the terminator.
  EXPECT_STREQ(small, "vvvvv");
  char big[400];
  profile.ReadDeviceString(4, "zelvanor", "IP_Address", big, sizeof big, "0.0.0.0");
  // Even with room for 400, only 255 characters come back, so a stored value is read to at most
  // 255 characters.
  EXPECT_EQ(std::string(big), std::string(255, 'v'));
}

TEST_F(DeviceProfile, CollediaNamesCsiIniAndUsesItsConfigPath) {
  // The config path is built as CC_ROOT + "/" + CC_SYSTEM + "/config/system/", giving
  // "d:\\cc/site1/config/system/" here.
  setenv("CC_ROOT", "d:\\cc", 1);
  setenv("CC_SYSTEM", "site1", 1);
  WriteFile("d:\\cc/site1/config/system/bncs_system.ini", "[Network]\r\nWorkstation=42\r\n");
  WriteFile("d:\\cc/site1/config/system/DEV_001.INI", "[zelvanor]\r\nIP_Address=10.1.2.3\r\n");
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  EXPECT_STREQ(profile.GetConfigPath(), "d:\\cc/site1/config/system/");
  // With both variables set, CSI.INI in any letter case maps to bncs_system.ini in the config
  // path.
  for (const char* name : {"CSI.INI", "csi.ini", "Csi.Ini"}) {
    EXPECT_EQ(profile.ReadProfileInt(name, "Network", "Workstation", nullptr, 0, 0), 42) << name;
  }
  char address[21] = "";
  profile.ReadDeviceString(1, "zelvanor", "IP_Address", address, 20, "0.0.0.0");
  EXPECT_STREQ(address, "10.1.2.3");

  // Writes and write-back follow the same naming.
  EXPECT_NE(profile.WriteProfileString("csi.ini", "Network", "Extra", "1"), 0);
  EXPECT_EQ(Ini("d:\\cc/site1/config/system/bncs_system.ini", "Network", "Extra"), "1");
  profile.ReadProfileInt("CSI.INI", "Network", "Missing", nullptr, 0, 5);
  EXPECT_EQ(Ini("d:\\cc/site1/config/system/bncs_system.ini", "Network", "Missing"), "5");
  // Neither a CSI.INI in the config path nor one in the Windows folder is created by the write or
  // the write-back.
  EXPECT_FALSE(Exists("d:\\cc/site1/config/system/CSI.INI"));
  EXPECT_FALSE(Exists("c:\\windows\\CSI.INI"));

  // A profile built without the variable names knows no Colledia naming.
  cprofile plain;
  EXPECT_STREQ(plain.GetConfigPath(), "c:\\windows/");
  plain.ReadProfileInt("csi.ini", "Network", "Workstation", nullptr, 0, 0);
  EXPECT_EQ(Ini("c:\\windows\\csi.ini", "Network", "Workstation"), "0");
}

// A name containing ':' is taken as a full path; the config folder is bypassed for reads,
// write-back and writes alike.
TEST_F(DeviceProfile, NameWithColonIsAFullPath) {
  WriteFile("e:\\elsewhere\\site.ini", "[Net]\r\nPort=77\r\n");
  cprofile profile;
  EXPECT_EQ(profile.ReadProfileInt("e:\\elsewhere\\site.ini", "Net", "Port", nullptr, 0, 1), 77);
  profile.ReadProfileInt("e:\\elsewhere\\site.ini", "Net", "Other", nullptr, 0, 8);
  EXPECT_EQ(Ini("e:\\elsewhere\\site.ini", "Net", "Other"), "8");
  EXPECT_NE(profile.WriteProfileInt("e:\\elsewhere\\site.ini", "Net", "Port", 78), 0);
  EXPECT_EQ(Ini("e:\\elsewhere\\site.ini", "Net", "Port"), "78");
  EXPECT_FALSE(Exists("c:\\windows\\site.ini"));
}

TEST_F(DeviceProfile, ConfigPathCanBeReplaced) {
  // The file is written first so that the e:\drv folder exists before the profile writes
  // DEV_012.INI into it.
  WriteFile("e:\\drv\\readme.txt", "");
  cprofile profile;
  profile.SetConfigPath("e:\\drv/");
  EXPECT_STREQ(profile.GetConfigPath(), "e:\\drv/");
  profile.WriteDeviceString(12, "zelvanor", "IP_Address", "1.2.3.4");
  EXPECT_EQ(Ini("e:\\drv\\DEV_012.INI", "zelvanor", "IP_Address"), "1.2.3.4");
  char address[21] = "";
  profile.ReadDeviceString(12, "zelvanor", "IP_Address", address, 20, "0.0.0.0");
  EXPECT_STREQ(address, "1.2.3.4");
  std::string tooLong(400, 'p');
  // An over-long path is cut to 255 characters instead of being refused.
  profile.SetConfigPath(tooLong.c_str());
  EXPECT_EQ(strlen(profile.GetConfigPath()), 255u);
}

TEST_F(DeviceProfile, DamagedDeviceFileGivesClearValues) {
  // The explicit length 36 keeps the embedded NUL bytes that a C string would end at; the file
  // also holds bytes above 0x7F, a 1 MiB value and a section whose name is control bytes.
  std::string bytes = std::string("\x00\x90\x01\r\n[zelvanor]\r\nIP_Address=1.2\x00.3\r\n", 36) +
                      "IP_Port=\x80\x81\x82\r\nCaptureMode=" + std::string(1 << 20, '1') +
                      "\r\n[\x01\x02]\r\nDebugMode=1";
  WriteFile("c:\\windows\\DEV_005.INI", bytes);
  cprofile profile;
  char address[21];
  memset(address, 'z', sizeof address);
  profile.ReadDeviceString(5, "zelvanor", "IP_Address", address, 20, "0.0.0.0");
  // Whatever the NUL inside the value does to the read, the result stays terminated within the 20
  // given.
  EXPECT_LT(strlen(address), 20u);
  // A present value with no leading digit gives 0, not the default.
  EXPECT_EQ(profile.ReadDeviceInt(5, "zelvanor", "IP_Port", nullptr, 0, 50009), 0);
  // 255 ones do not fit in 32 bits.
  EXPECT_EQ(profile.ReadDeviceString(5, "zelvanor", "CaptureMode", nullptr, 0, "0"), INT32_MAX);
  // A key under a section of binary bytes is not one of the device's.
  EXPECT_EQ(profile.ReadDeviceString(5, "zelvanor", "DebugMode", nullptr, 0, "0"), 0);
  // DebugMode was missing from [zelvanor], so its default was written back there.
  EXPECT_EQ(Ini("c:\\windows\\DEV_005.INI", "zelvanor", "DebugMode"), "0");
}

// The maker's system keeps device settings in table DEV_NNN of global.sql.
class DatabaseProfile : public InstallTest {
 protected:
  // Built as base path + "/system/" + current system + "/databases/global.sql", matching
  // MakeInstallDatabase("d:\\tav", "main").
  const char* global_ = "d:\\tav/system/main/databases/global.sql";
};

TEST_F(DatabaseProfile, ReadsWritesAndStoresDefaults) {
  MakeInstallDatabase("d:\\tav", "main");
  MakeDatabase(global_, "DEV_007", {{"zelvanor", "IP_Address", "192.168.1.9"}});
  // Type 1 selects the database form; device 7 then reads and writes table DEV_007.
  cprofile profile(1u);
  char address[21] = "";
  EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", "IP_Address", address, 20, "0.0.0.0"), 192);
  EXPECT_STREQ(address, "192.168.1.9");

  // Missing: the default is stored, copied and returned.
  char port[8] = "";
  // A missing row gets the default stored in the table, copied as "50009" into port and returned
  // as 50009.
  EXPECT_EQ(profile.ReadDeviceInt(7, "zelvanor", "IP_Port", port, sizeof port, 50009), 50009);
  EXPECT_STREQ(port, "50009");
  EXPECT_EQ(DatabaseValue(global_, "DEV_007", "zelvanor", "IP_Port"), "50009");

  EXPECT_NE(profile.WriteDeviceString(7, "zelvanor", "IP_Address", "10.9.8.7"), 0);
  EXPECT_NE(profile.WriteDeviceInt(7, "zelvanor", "DebugMode", 1), 0);
  EXPECT_EQ(DatabaseValue(global_, "DEV_007", "zelvanor", "IP_Address"), "10.9.8.7");
  EXPECT_EQ(DatabaseValue(global_, "DEV_007", "zelvanor", "DebugMode"), "1");
  EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", "DebugMode", nullptr, 0, "0"), 1);

  // No device file is involved.
  EXPECT_FALSE(Exists("c:\\windows\\DEV_007.INI"));
}

// A 3000-character value cannot be read whole, so the default is answered (returning 0 for
// "default"), yet the stored row is left unchanged rather than replaced by it.
TEST_F(DatabaseProfile, AValueTooLongToReadIsNeverOverwritten) {
  MakeInstallDatabase("d:\\tav", "main");
  const std::string stored(3000, 'x');
  MakeDatabase(global_, "DEV_007", {{"zelvanor", "Notes", stored.c_str()}});
  cprofile profile(1u);
  char dest[64] = "";
  EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", "Notes", dest, sizeof dest, "default"), 0);
  EXPECT_STREQ(dest, "default");
  EXPECT_EQ(DatabaseValue(global_, "DEV_007", "zelvanor", "Notes"), stored);
}

TEST_F(DatabaseProfile, WithoutTheDatabaseDefaultsAnswerAndWritesFail) {
  cprofile profile(1u);  // fresh prefix: no install database, no global.sql
  char address[21] = "";
  EXPECT_EQ(profile.ReadDeviceString(7, "zelvanor", "IP_Address", address, 20, "0.0.0.0"), 0);
  EXPECT_STREQ(address, "0.0.0.0");
  EXPECT_EQ(profile.WriteDeviceString(7, "zelvanor", "IP_Address", "1.1.1.1"), 0);

  // A database without the device's table: reads answer the default, writes
  // report the failure.
  TearDown();
  SetUp();
  MakeInstallDatabase("d:\\tav", "main");
  // An empty DEV_001 table exists, but device 7 needs DEV_007, which is absent.
  MakeDatabase(global_, "DEV_001", {});
  cprofile other(1u);
  EXPECT_EQ(other.ReadDeviceInt(7, "zelvanor", "IP_Port", nullptr, 0, 50009), 50009);
  EXPECT_EQ(other.WriteDeviceString(7, "zelvanor", "IP_Address", "1.1.1.1"), 0);
}

TEST_F(DatabaseProfile, OtherTypesUseIniFiles) {
  cprofile profile(3u);  // a type given by hand does not switch naming on
  profile.ReadProfileInt("CSI.INI", "Network", "Workstation", nullptr, 0, 0);
  EXPECT_EQ(Ini("c:\\windows\\CSI.INI", "Network", "Workstation"), "0");
  // No CSI.INI to bncs_system.ini mapping took place, since naming needs the variable-name
  // constructor.
  EXPECT_FALSE(Exists("c:\\windows\\bncs_system.ini"));
}

}  // namespace
