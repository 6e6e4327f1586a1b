// A tally engine with nothing around it: a fresh slot data file of its own,
// and hooks that record what it reports (revertives as their texts, message
// lines, its own trace lines, connection states, drain requests). No window,
// no display, no CSI client.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ctallyengine.h"

struct SentRevertive {
  std::string text;  // "IR %03d %03d '%s'"
  int param;
  bool query;
  bool last;
};

class EngineRig {
 public:
  // Device 1, TxRx, the parts created as at start-up.
  EngineRig();

  ctallyengine& Engine() { return *engine_; }
  const std::string& DataFile() const { return dataFile_; }

  // Mixer messages as the framer delivers them.
  void Stb(int cls, int super, int source, bool onAir);
  void Btb(int me, int idxHi, int idxLo, int cls, int super, int source, bool onAir,
           int type = 2);
  void Output(int me, int output, bool onProgramme, int type = 5);
  // Bytes as the transport delivers them, then a drain.
  void Receive(const std::string& bytes);

  // The slot's text in the slot table.
  std::string Slot(int slot);
  // Source slots 1..120 that hold "1".
  std::vector<int> OnAirSources();

  std::vector<SentRevertive> revertives;
  std::vector<std::string> messages;
  std::vector<std::string> traces;
  std::vector<int> connection;
  int drainRequests = 0;
  // Each request to stop (false) or start again (true) reading the mixer.
  std::vector<bool> reading;
  struct SourceChange {
    int source;
    bool onAir;
    size_t revertivesBefore;  // how many revertives had been sent by then
  };
  std::vector<SourceChange> sourceChanges;

 private:
  std::unique_ptr<ctallyengine> engine_;
  std::string dataFile_;
};

// "IR %03d %03d '%s'".
std::string RevertiveText(int device, int slot, const std::string& text);
