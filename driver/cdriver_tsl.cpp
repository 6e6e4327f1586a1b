// The TSL UMD output: its settings read at start-up (never written back),
// the sender made only when a protocol is chosen and every value is good,
// each published source change handed to it in the drain that publishes it,
// and its refresh on the loop's timer. While it is off nothing here says,
// writes or sends anything.
#include <string>
#include <vector>

#include "bncs/cprofile.h"
#include "driver/cdriver.h"
#include "driver/cdriverloop.h"
#include "driver/driverinfo.h"
#include "tsl/ctsloutput.h"
#include "tsl/ctslsettings.h"

// Said after the switches, so that a log opened from the device settings has
// the lines too.
void cdriver::ReadTslSettings() {
  const int32_t device = engine_->DeviceNumber();
  cprofile* profile = profile_.get();
  ctslsettings settings;
  std::vector<std::string> problems;
  const bool on = settings.Read(
      [profile, device](const char* key) {
        char value[256] = "";
        profile->ReadDeviceString(device, DRIVER_NAME, key, value, sizeof value, nullptr);
        return std::string(value);
      },
      &problems);
  for (const std::string& line : problems) Say("%s", line.c_str());
  if (!on) return;
  ctallyengine* engine = engine_.get();
  tsl_.reset(
      new ctsloutput(settings, [engine](int source) { return engine->SourceOnAir(source); }));
}

// Once the slot table is open: the first full state is what was published
// last.
void cdriver::StartTslOutput() {
  if (!tsl_) return;
  std::string error;
  if (!tsl_->Start(&error)) {
    Say("!Error! - %s: TSL output off", error.c_str());
    tsl_.reset();
    return;
  }
  Say("%s", tsl_->Description().c_str());
  loop_.StartTimer(ctsloutput::REFRESH_MS, [this] {
    if (tsl_) tsl_->Tick();
  });
}

void cdriver::SendTslChange(int source, bool onAir) {
  if (tsl_) tsl_->SourceChanged(source, onAir);
}
