// The ways out: each ends the process with status 0 after the view's last
// word, the CSI client told that the driver leaves and the log closed; a
// shutdown request for another workstation, or without its close flag, is
// no way out.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "bncs/ccsilink.h"
#include "driver/driverinfo.h"
#include "support/ccallback.h"
#include "support/events.h"
#include "tests/driver/driverfixture.h"

namespace {

// The device of the death test below: its child, a new process of this
// program, must start on the same device to leave its files where the
// parent looks.
const int LEAVING_DEVICE = 990;

TEST_F(DriverDeathTest, EveryWayOutEndsWithStatusZeroAfterTellingWhoNeedsToKnow) {
  char folder[64];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\%s\\%s_%03d", DRIVER_NAME, DRIVER_NAME,
           LEAVING_DEVICE);
  // What the CSI client hears while the driver leaves, written where the
  // parent can read it once the child has gone.
  const std::string heard = TestRoot() + "/leaving-csi.txt";
  const struct Way {
    const char* name;
    std::function<void()> leave;
  } ways[] = {
      {"the CSI client's close order", [this] { csi_->SendPlain(Link(), CSI_MSG_CLOSE, 0, 0); }},
      {"Shutdown (the window's Quit and close)", [this] { driver_->Shutdown(); }},
      {"a shutdown request for every workstation",
       [this] { Events()->OnCallback(0, EV_SHUTDOWN_REQUEST, 2, 0, 0, nullptr); }},
      {"a shutdown request for this workstation",
       [this] { Events()->OnCallback(WORKSTATION, EV_SHUTDOWN_REQUEST, 3, 0, 0, nullptr); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string before = ReadFolder(folder);
    remove(heard.c_str());
    // Started in the child alone: a driver of this process would hold the
    // device, and the child's would refuse to run beside it.
    EXPECT_EXIT(
        {
          StartOn(LEAVING_DEVICE, {{"IP_Address", "127.0.0.1"},
                                   {"IP_Port", std::to_string(mixer_.Port())},
                                   {"DebugMode", "1"},
                                   {"LoggingMode", "1"}});
          csi_->onMessage = [&heard](const CsiMessage& m) {
            FILE* file = fopen(heard.c_str(), "a");
            if (!file) return;
            fprintf(file, "%u %lld\n", m.message, m.number);
            fclose(file);
          };
          way.leave();
        },
        ::testing::ExitedWithCode(0), "view: leaving");

    // No ASSERT past a death test: its child runs this loop up to its own
    // way out, and must not leave the test before it.
    const std::string after = ReadFolder(folder);
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(after.size() < 12 ? 0 : after.size() - 12), "Log closed.\n");
    const std::string told = ReadNativeTextFile(heard);
    EXPECT_EQ(
        told.rfind(std::to_string(CSI_MSG_STATUS) + " " + std::to_string(CSI_STATUS_CLOSING) + "\n",
                   0),
        0u)
        << told;
    EXPECT_NE(told.find("\n" + std::to_string(CSI_MSG_DEREGISTER) + " "), std::string::npos)
        << told;
  }
}

TEST_F(DriverTest, ShutdownRequestsForOthersOrWithoutTheCloseFlagDoNothing) {
  Start();
  const struct Request {
    int workstation;
    int flags;
  } requests[] = {{WORKSTATION + 1, 2}, {0, 1}, {WORKSTATION, 1}, {0, 0}, {WORKSTATION + 1, 3}};
  csi_->Clear();
  const size_t lines = Host().lines.size();
  for (const Request& r : requests)
    EXPECT_EQ(Events()->OnCallback(r.workstation, EV_SHUTDOWN_REQUEST, r.flags, 0, 0, nullptr), 0)
        << r.workstation << " " << r.flags;
  EXPECT_EQ(Host().leaving, 0);
  EXPECT_EQ(Host().lines.size(), lines);
  EXPECT_TRUE(csi_->Received().empty());
  EXPECT_EQ(Slot(1), "");
}

}  // namespace
