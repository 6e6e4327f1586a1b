// Change broadcasting in a program that uses nothing but the settings
// database: it links the UDP link's library, as a program that switches
// broadcasting on must, yet calls nothing of the link itself. Switching
// broadcasting on is all it takes for a change to go out as the link's
// datagram. The database's link sends in global mode (to 255.255.255.255),
// so the test runs only inside a network namespace of its own
// (tests/ciac/in_netns.sh), where no datagram can leave the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "storage/cdatabase.h"
#include "tests/storage/storage_env.h"
#include "tests/ciac/isolatednetns.h"

namespace {

const char* kParams = "(idx integer, tad integer, sec text, prm text, val text)";


// Workstation 3 on channel 2, whose link uses globalPort + 2.
void MakeInstallation(int globalPort) {
  const std::string databases = DriveC("tav/system/site/databases/");
  RunSql(DriveC("Program Files/tavrine/install.sql"),
         std::string("create table CVM") + kParams +
             "; insert into CVM(idx,sec,prm,val) values(1,'System','BasePath','c:/tav');"
             "insert into CVM(idx,sec,prm,val) values(2,'System','CurrentSystem','site');");
  RunSql(databases + "local.sql",
         std::string("create table LOC") + kParams +
             "; insert into LOC(idx,sec,prm,val) values(1,'Workstation','Id','3');");
  RunSql(databases + "global.sql",
         std::string("create table WSD_003") + kParams + "; create table SYS" + kParams +
             "; insert into WSD_003(idx,sec,prm,val) values(1,'Network','Channel','2');"
             "insert into SYS(idx,sec,prm,val) values(1,'IAC','GlobalPort','" +
             std::to_string(globalPort) + "');");
}

TEST(DatabaseBroadcast, AChangeGoesOutWhenOnlyTheDatabaseIsUsed) {
  if (!InIsolatedNamespace()) GTEST_SKIP() << "runs only inside its own network namespace";
  // The receiver shares its port with the database's link, as peers do.
  int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(receiver, 0);
  int on = 1;
  setsockopt(receiver, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  timeval limit = {10, 0};
  setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(0, bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length));
  MakeInstallation(ntohs(address.sin_port) - 2);
  RunSql(DriveC("db/bc.sql"), std::string("create table P") + kParams + ";");

  cdatabase db;
  ASSERT_EQ(1, db.OpenDatabase(nullptr, DB_KIND_SQLITE, "c:/db/bc.sql"));
  EXPECT_EQ(1, db.SetBroadcast(1));
  EXPECT_EQ(SQLITE_OK, db.SetParam("P", "S", "K", "on air"));

  char buffer[1024];
  ssize_t got = recv(receiver, buffer, sizeof buffer, 0);
  close(receiver);
  ASSERT_GT(got, 0) << "no datagram within 10 s";
  // Blanks of the statement travel as 0xAC; its time stamp varies.
  const std::string datagram(buffer, static_cast<size_t>(got));
  const std::string head =
      "3 4740 0 0 0 'insert\xAC"
      "into\xAC"
      "P(tad,sec,prm,val)\xAC"
      "values(";
  const std::string tail =
      ",'S','K','on\xAC"
      "air');' 'cdatabase' '- -' 3 2";
  EXPECT_EQ(datagram.compare(0, head.size(), head), 0) << datagram;
  ASSERT_GT(datagram.size(), head.size() + tail.size()) << datagram;
  EXPECT_EQ(datagram.substr(datagram.size() - tail.size()), tail) << datagram;
}

}  // namespace
