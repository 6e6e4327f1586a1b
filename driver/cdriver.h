// The driver without its window: it owns the tally engine, the mixer
// connection, the CSI link, the device profile, the log, the capture file
// and the four switches; it runs start-up, shutdown, the queue drain, the
// reconnect timer and the CSI client watch, and sends the engine's
// revertives straight through the CSI link. It needs from its host a loop
// (cdriverloop: timers, work run soon) and a view (cdriverview: lines, the
// connection, the title, the switches, message boxes), which the program's
// window and a plain test host both give.
//
// The library parts report through the `ccallback` interface; the driver
// turns what they raise into typed calls in one place (cdriver_events.cpp)
// and nowhere else sees an event code or a data pointer.
//
// Every way out of the program goes through Shutdown, which ends the process
// with status 0; so does a start-up that cannot go on, after saying why,
// except for a missing or bad device number: the command line was wrong, and
// whatever started the program hears so from status 2; and for a device that
// has a driver on this workstation already (status 3), which this one leaves
// alone: one driver per device per workstation.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/cdriverview.h"
#include "engine/ctallyengine.h"
#include "support/ccallback.h"

class cdriverloop;
class ccsilink;
class ctallylatency;
class clogfile;
class cprofile;
class ctcp;
class ctsloutput;
namespace port {
class InstanceLock;
}

class cdriver final : private ccallback {
 public:
  enum { PATH_SIZE = 384, ADDRESS_SIZE = 21 /* 20 characters and the terminator */ };
  // The tally at a glance: looked at every TALLY_TICK_MS, its figures
  // refreshed every TALLY_FIGURE_TICKS ticks and logged every
  // TALLY_LOG_TICKS (a minute).
  enum { TALLY_TICK_MS = 250, TALLY_FIGURE_TICKS = 4, TALLY_LOG_TICKS = 240 };

  cdriver(cdriverloop& loop, cdriverview& view);
  ~cdriver();

  // The start-up sequence for the device named by `deviceArgument` (the
  // command line's first argument; null when there is none): folders and
  // their write tests, the device settings and switches, the event queue,
  // the CSI client, the slot table, the mixer connection, then the timers.
  // Shows why and ends the process when it cannot go on.
  void Start(const char* deviceArgument);
  // Tells the view, the CSI client (closing, deregistered), the log and the
  // capture file that the driver leaves, releases every part and ends the
  // process with status 0.
  [[noreturn]] void Shutdown();
  // The view goes before the driver (a window closed by the toolkit): what
  // the driver says from now on is shown nowhere.
  void DetachView();

  // --- what the user chose; each is written back to the device settings
  void SetDiagnosticMode(int32_t value);
  // Logging needs diagnostics: switching diagnostics off switches it off.
  void SetLoggingMode(int32_t value);
  void SetCaptureMode(int32_t value);
  void SetMEBankMode(int32_t value);
  void ClearCounters();

  // --- what the view may read
  cdriverswitches Switches() const;
  const ctallyengine::Counters& Counters() const;

 private:
  struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
  };

  // start-up (cdriver_startup.cpp)
  void ReadDeviceNumber(const char* argument);
  // Ends the process when another driver holds the device on this
  // workstation; a lock that cannot be taken at all is said later and the
  // driver runs without it.
  void TakeDeviceLock();
  void ReportDeviceLockFault();
  void FindFolders();
  void RequireWriteAccess(const char* which, const char* folder);
  void ReadProfileSettings();
  void ApplySwitches(int32_t diagnostics, int32_t logging, int32_t capture, int32_t meBanks);
  void ReportBadMixerPort();
  void ReadLogKeepDays();
  void ReportBadLogKeepDays();
  void ReadQueueDrain();
  // the TSL UMD output (cdriver_tsl.cpp): nothing at all while it is off
  void ReadTslSettings();
  void StartTslOutput();
  void SendTslChange(int source, bool onAir);
  bool ConnectCsi();
  void OpenSlotTable();
  void CreateTransport();
  void StartTicks();
  // Says why in a message box and ends the process with this status.
  [[noreturn]] void Fail(const char* text, const char* caption, bool fault, int status = 0);
  void ReleaseComponents();

  // what the driver says (cdriver_log.cpp)
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ShowUserLine(const char* text);
  // Into the log, when one is open; a write that fails is said once.
  void LogLine(const char* text);
  void DeleteOldLogs();
  // The diagnostics path's sink for user lines: hands them to ShowUserLine.
  struct UserLineSink;
  void InstallUserLineSink();

  // the running driver (cdriver_running.cpp)
  void ConnectEngine();
  void SetTxRxMode(int32_t mode);
  void SetConnection(int state);
  // After the engine's line for a closed mixer connection: the address, the
  // port and why, when the transport said why and that differs from what
  // was said last since the last connection.
  void SayWhyConnectFailed();
  void DrainQueue();
  void OnReconnectTick();
  void Reconnect();
  bool MixerPortValid() const { return mixerPort_ >= 1 && mixerPort_ <= 65535; }

  // the tally at a glance (cdriver_tally.cpp)
  static int64_t NowUs();
  // A source slot's change has been published: how late it is.
  void MeasureChange();
  std::string OnAirList(size_t limit) const;
  void OnTallyTick();

  // the one adapter of the library parts' events (cdriver_events.cpp)
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;
  // A connect to the mixer failed (or a connection broke) with this WinSock
  // error; said after the engine's line for the close that came before it.
  void OnMixerConnectFailed(int32_t error);
  int32_t OnModeChange(int32_t device, int32_t mode);
  void OnCsiCommand(const char* text);
  void OnShutdownRequest(int32_t workstation, int32_t flags);

  cdriverloop& loop_;
  cdriverview* view_;

  // Takes the user lines away from this driver when it goes. Declared before
  // the parts, so what they say while they close is still shown and logged.
  struct UserSinkGuard {
    ~UserSinkGuard();
    cdriver* owner;
  };
  UserSinkGuard sinkGuard_;

  // Held for the life of the driver (the system lets it go with the
  // process), and never released with the parts.
  std::unique_ptr<port::InstanceLock> deviceLock_;
  // Why the lock could not be taken ("" when it was, or is held elsewhere).
  std::string deviceLockFault_;

  // The parts go in the reverse of this order: the transport first, since
  // its closing event still goes into the engine's queue and nothing arrives
  // from the mixer after it; the CSI link, which the engine's revertives go
  // out through; the engine with its queue, banks and slot table; the
  // capture file; the log, which takes every line until then; the profile.
  // The TSL output goes first of all: it reads the engine's slots.
  std::unique_ptr<cprofile> profile_;
  std::unique_ptr<clogfile> log_;
  std::unique_ptr<FILE, FileCloser> captureFile_;
  std::unique_ptr<ctallyengine> engine_;
  std::unique_ptr<ccsilink> csiLink_;
  std::unique_ptr<ctcp> tcp_;
  std::unique_ptr<ctsloutput> tsl_;
  // Not a part: it only counts, and lives as long as the driver.
  std::unique_ptr<ctallylatency> latency_;

  char mixerAddress_[ADDRESS_SIZE];
  int32_t mixerPort_;
  // Why the last mixer connection closed (a WinSock error; 0: not said by
  // the transport), until the engine's line for that close has been shown.
  int32_t closeError_;
  // The engine's next line is the one for a closed mixer connection.
  bool closeLineNext_;
  // The reason last said since the last connection, so that a retry failing
  // the same way every 10 s does not say it again.
  std::string reasonSaid_;
  int32_t workstation_;
  bool logging_;
  int32_t logKeepDays_;  // 0 keeps every log
  bool capture_;
  bool ready_;
  uint32_t systemType_;
  char systemPath_[PATH_SIZE];
  char configFolder_[PATH_SIZE];
  // The tally at a glance: a source changed since the last look (or nothing
  // has been shown yet); ticks since start; the last percentile; the text
  // the view shows.
  bool onAirChanged_ = true;
  int64_t tallyTicks_ = 0;
  bool p99Known_ = false;
  int64_t p99Us_ = 0;
  int32_t p99Count_ = 0;
  std::string tallyShown_;

  cdriver(const cdriver&) = delete;
  cdriver& operator=(const cdriver&) = delete;
};
