// The driver's tally pipeline without a window: mixer bytes and control-system
// commands go in; revertives, message-list lines, trace lines and the state
// of the mixer connection come out through the hooks below. The engine owns
// the stream framer, the seven tally banks, the slot table and the queue of
// what the mixer connection delivered; it publishes through whatever its
// owner gives it for sending revertives (the CSI link in the program, a
// recorder in tests).
//
// The owner (the driver, driver/cdriver.h) hands what the transport reports
// to QueueConnected, QueueClosed and QueueBytes and command texts to
// HandleCsiCommand; it calls DrainQueue from its 100 ms timer and whenever
// `drainWanted` asks, and passes on what the hooks report. The framer's
// messages come in through the engine's own DecodeMessage.
//
// Everything runs on one thread (the loop's thread in the program). The engine
// neither waits nor posts by itself: when something is queued it asks its
// owner, through `drainWanted`, to drain from the event loop soon; with
// DRAIN_TIMER it never asks and the queue waits for the tick.
//
// The mixer may send faster than the engine handles its bytes (a flood, a
// replayed capture). The queue is bounded and a dropped chunk would join the
// bytes of unrelated messages into tallies the mixer never sent, so instead
// the engine asks its owner, through `reading`, to stop reading the mixer
// connection once QUEUE_HIGH_MARK entries wait, and to read again after the
// next drain: the bytes wait in the socket and TCP holds the mixer back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/csourcetally.h"
#include "support/ccallback.h"

class cinfotable;
class ckahuna;
class cmixerqueue;
class ctallybank;

class ctallyengine final : private ccallback {
 public:
  enum {
    TALLY_BANKS = 7,
    SOURCE_SLOTS = csourcetally::SOURCES,
    QUEUE_DATA_SIZE = 4096,
    QUEUE_ENTRIES = 1024,
    // Reading stops once this many entries wait. One read of the transport
    // fills at most four, so the queue never fills while its owner stops
    // reading when asked; and a drain takes at most about 80 KB of mixer
    // bytes, so that polls are answered between drains during a flood.
    QUEUE_HIGH_MARK = 16,
    // The driver is behind the mixer when this many bytes still wait in the
    // socket after a read (two full reads): a loop that drains after every
    // read never fills the queue, but the mixer is still held back.
    BEHIND_UNREAD = 32768,
    // The message list shows at most this many bytes of one chunk.
    HEXDUMP_LIMIT = 8096,
    // The trace shows at most this many bytes of one BTB message.
    TRACE_HEXDUMP_LIMIT = 8192,
    MESSAGE_SIZE = 1024,
  };
  enum { TXRX_RXONLY = 1, TXRX_TXRX = 2 };
  enum DrainMode { DRAIN_IMMEDIATE, DRAIN_TIMER };
  enum MessageKind { MESSAGE_STB, MESSAGE_BTB, MESSAGE_OUTPUT };

  struct Counters {
    int32_t bncsTx;   // revertives sent while TxRx
    int32_t bncsRx;   // commands received
    int32_t mixerTx;  // nothing is ever sent to the mixer
    int32_t mixerRx;  // mixer messages decoded (a BTB twice)
  };

  // What the engine reports. Empty hooks are skipped, except `trace`,
  // whose lines then go to TraceMessage. The banks and the framer trace
  // through TraceMessage themselves, so a trace hook sees the engine's own
  // lines only; the program leaves it empty to keep one ordered trace.
  struct Hooks {
    // A line for the message list.
    std::function<void(const char* line)> message;
    // A trace line.
    std::function<void(const char* line)> trace;
    // The mixer connection as the driver sees it: 1 connected, 0 not.
    std::function<void(int state)> connection;
    // Sends the revertive "IR %03d %03d '%s'" (device, slot, text) with the
    // 16-bit parameter, as the query's message when `query`, with bit 15 on
    // the parameter when `last`; 1 when sent, 0 when refused.
    std::function<int(int device, int slot, const char* text, int param, bool query, bool last)>
        revertive;
    // Something waits in the queue: call DrainQueue soon, from the event
    // loop (never from inside the notification that brought it).
    // Asked once until the next drain.
    std::function<void()> drainWanted;
    // Stop (false) or start again (true) reading the mixer connection.
    std::function<void(bool on)> reading;
    // Source slot `source` (1..120) went on or off air, after its revertive
    // was sent: what else shows the tally follows the same changes, in the
    // same drain.
    std::function<void(int source, bool onAir)> sourceChanged;
  };

  ctallyengine();
  // Releases the parts (the program never destroys its engine; tests do).
  ~ctallyengine();

  void SetHooks(const Hooks& hooks) { hooks_ = hooks; }

  // --- start-up, in this order
  // The stream framer and the seven banks, all clear.
  void CreateMixerParts();
  // The queue: 1024 entries of up to 4096 bytes, made once.
  void CreateQueue();
  // The slot table on its data file, created when missing. The slots are
  // kept in memory and every change is written through to the file at
  // once. True when the file is open.
  // `dataFolder` (may be null) is the installation's own folder for data
  // files, made when missing. A file that cannot be opened, or a write that
  // fails later, is reported in the message list once; the slots then live
  // in memory (read from the file where it can still be read), so that only
  // changes are published and polls are answered with what was published.
  bool OpenSlotTable(const char* path, const char* dataFolder = nullptr);

  // --- settings
  void SetDeviceNumber(int32_t device) { deviceNumber_ = device; }
  void SetTxRxMode(int32_t mode) { txrxMode_ = mode; }
  void SetDiagnosticMode(int32_t value) { diagnosticMode_ = value; }
  void SetMEBankMode(int32_t value) { meBankMode_ = value; }
  // Every byte fed to the framer is also written here (null: nowhere).
  void SetCaptureFile(FILE* file);
  void SetDrainMode(DrainMode mode) { drainMode_ = mode; }
  int32_t DeviceNumber() const { return deviceNumber_; }
  int32_t TxRxMode() const { return txrxMode_; }
  int32_t DiagnosticMode() const { return diagnosticMode_; }
  int32_t MEBankMode() const { return meBankMode_; }

  // --- mixer side
  // The Queue calls leave what the transport reports for the drain, in
  // arrival order, and ask `drainWanted` (never with DRAIN_TIMER). A
  // connection change that finds the queue full is lost.
  // The transport connected to the mixer.
  void QueueConnected();
  // The connection closed, or a connect failed.
  void QueueClosed();
  // A chunk of mixer bytes, copied; a chunk longer than one entry becomes
  // several entries in order. `unread` is how many bytes still waited
  // unread in the socket after this chunk was read (0: the driver has
  // caught up with the mixer). A count of 0 or less, or no bytes, queues
  // nothing. When the queue holds QUEUE_HIGH_MARK entries, `reading` is
  // asked to stop. `readAt` is when the chunk was read, on the owner's
  // clock; the engine only carries it to the drain (ChunkReadAt).
  void QueueBytes(const unsigned char* bytes, int32_t count, int32_t unread, int64_t readAt = 0);
  // Handles every queued entry in arrival order: connection changes, and
  // received bytes dumped to the message list and fed to the framer. Then
  // asks `reading` to start again if it had been stopped.
  void DrainQueue();
  // Decodes one complete mixer message as the framer delivers it, `length`
  // bytes long; a null message does nothing.
  void DecodeMessage(MessageKind kind, const unsigned char* message, int32_t length);

  // --- control-system side
  // Stores a changed slot value and publishes it (0 and nothing done when
  // unchanged); shown while diagnostics are on, traced, counted while TxRx.
  int ProcessSlotUpdate(int slot, const char* value);
  // Polls, queries and info writes from the CSI client.
  void HandleCsiCommand(const char* text);
  void HandleInfoWrite(const char* text);

  // --- state
  bool IsConnected() const { return connected_; }
  // Whether reading the mixer connection is stopped until the next drain.
  bool IsReadingStopped() const { return readingStopped_; }
  const Counters& GetCounters() const { return counters_; }
  void ClearCounters();
  // Banks are changed by mixer messages only, so they are handed out for
  // reading.
  const ctallybank* TallyBank(int id) const;
  cinfotable* SlotTable() const { return table_.get(); }
  // Entries waiting in the queue.
  int32_t QueueWaiting() const;
  // Whether source slot `source` (1..120) holds "1", as last published.
  bool SourceOnAir(int source) const;
  // While the drain decodes a chunk of mixer bytes (and so inside the hooks
  // its messages call): when that chunk was read, as given to QueueBytes;
  // 0 at any other time. A message is complete with the chunk that brought
  // its last byte, so this is when the mixer's change reached the driver.
  int64_t ChunkReadAt() const { return chunkReadAt_; }

  // Slot number of a tallied item, 0 for none.
  static int SourceSlot(int cls, int super, int source);
  // Slot under which an info write is stored and published: 4095 and 4096
  // trade places, every other slot stays.
  static int InfoWriteSlot(int slot);

 private:
  // The framer's messages, handed to DecodeMessage.
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  void DecodeStbMessage(const unsigned char* message);
  void DecodeBtbMessage(const unsigned char* message);
  void DecodeOutputStatusMessage(const unsigned char* message);
  void SetTally(int bank, int slot, int column, int bit, int value);
  void UpdateSourceTally();
  void MakeDataFolder(const char* folder);
  // Writes a slot value to the table and reports when the file stops (or
  // starts again) taking values.
  void StoreSlot(int slot, char* text);
  // Queues a connection change.
  void QueueConnection(bool connected);
  void WantDrain();
  // Stops reading when the queue holds the high mark; reports the start of a
  // flood (that, or bytes piling up in the socket).
  void WatchQueueLevel(int32_t unread);
  void FallBehind();
  // After a drain: reading starts again, or a flood is over.
  void AfterDrain();

  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void TraceLine(const char* line);
  int SendRevertive(int device, int slot, const char* text, int param, bool query, bool last);

  Hooks hooks_;
  // The parts go in the reverse of this order: the framer, the banks, the
  // queue, then the slot table.
  std::unique_ptr<cinfotable> table_;
  std::unique_ptr<cmixerqueue> queue_;
  std::unique_ptr<ctallybank> banks_[TALLY_BANKS];
  std::unique_ptr<ckahuna> framer_;
  csourcetally tally_;
  FILE* capture_;
  Counters counters_;
  int32_t deviceNumber_;
  int32_t txrxMode_;
  int32_t diagnosticMode_;
  int32_t meBankMode_;
  DrainMode drainMode_;
  bool connected_;
  bool drainAsked_;
  bool draining_;
  bool readingStopped_ = false;
  // Reading has stopped since the driver last kept up with the mixer: the
  // message list has been told, and hears again when the driver catches up.
  bool behind_ = false;
  // Bytes that waited unread in the socket after the last chunk drained.
  int32_t unreadAfterLast_ = 0;
  int64_t chunkReadAt_ = 0;
  // Bytes were dropped for want of room: the next bytes queued must not be
  // joined to those before the gap.
  bool gapPending_ = false;
  std::string slotFile_;
  // The message list has been told that slot values are not on disk.
  bool storeFaultShown_ = false;

  ctallyengine(const ctallyengine&) = delete;
  ctallyengine& operator=(const ctallyengine&) = delete;
};
