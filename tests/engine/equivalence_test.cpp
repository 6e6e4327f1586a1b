// The engine's derivation against the rule written out plainly: a generated
// stream of mixed STB, BTB and output status messages (seeded, so every run
// sees the same stream), fed as bytes in uneven chunks, must give exactly
// the revertives that a full derivation after every message gives, with M/E
// processing switched off and on again along the way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mixer/kahunamessages.h"
#include "tests/engine/enginerig.h"

namespace {

// The tally state and the rule, kept as plainly as the rule reads: seven
// banks of 200 rows x 10 columns x 4 bits, 8 output flags per bank; after
// every STB and BTB message each of the 120 source slots is derived from
// scratch and compared with the value last published for it.
class ReferenceDriver {
 public:
  explicit ReferenceDriver(int device) : device_(device) {
    memset(entries_, 0, sizeof entries_);
    memset(outputs_, 0, sizeof outputs_);
    for (std::string& v : published_) v = "";
  }

  void SetMeBanks(bool on) { meBanks_ = on; }

  // One complete message, as the framer hands it over.
  void Message(const unsigned char* m) {
    if (m[0] == kahuna::STB_START) {
      int slot = Slot(m[4], m[5], m[6] * 255 + m[7]);
      if (slot != 0 && slot < 200) entries_[0][slot][0][0] = (m[8] & 0x80) ? 1 : 0;
      Derive();
      decoded_ += 1;
    } else if (m[0] == kahuna::BTB_START) {
      if (m[4] == 2) {
        int me = m[5], hi = m[6], lo = m[7];
        int slot = Slot(m[8], m[9], m[10] * 255 + m[11]);
        if (slot != 0 && me <= 5 && slot < 200 && hi < 10 && lo < 4)
          entries_[me + 1][slot][hi][lo] = (m[12] & 0x80) ? 1 : 0;
      }
      Derive();
      decoded_ += 2;
    } else if (m[0] == kahuna::OUTPUT_START) {
      int me = m[5], output = m[6] * 255 + m[7];
      if (m[4] == 5 && me <= 5 && output < 8) outputs_[me + 1][output] = (m[8] & 0x80) ? 1 : 0;
      decoded_ += 1;
    }
  }

  const std::vector<std::string>& Revertives() const { return revertives_; }
  // Messages counted as decoded: a BTB message twice.
  int Decoded() const { return decoded_; }
  // Sources that went on air through an M/E route.
  int Routed() const { return routed_; }

 private:
  static int Slot(int cls, int super, int source) {
    if (cls == 1) return source + 1;
    if (cls == 4) return source + 121;
    if (cls == 5) return source + 8 * super + 141;
    if (cls == 6) return source + 2 * super + 189;
    return 0;
  }

  bool OnAir(int bank, int row) const {
    for (int c = 0; c < 10; ++c)
      for (int b = 0; b < 4; ++b)
        if (entries_[bank][row][c][b]) return true;
    return false;
  }

  bool AnyOutput(int bank) const {
    for (int o = 0; o < 8; ++o)
      if (outputs_[bank][o]) return true;
    return false;
  }

  void Derive() {
    for (int s = 1; s <= 120; ++s) {
      bool on = OnAir(0, s);
      if (!on && meBanks_) {
        for (int m = 1; m <= 6 && !on; ++m) {
          if (AnyOutput(m)) continue;
          for (int o = 0; o < 8 && !on; ++o)
            if (OnAir(0, 141 + 8 * (m - 1) + o) && OnAir(m, s)) on = true;
        }
      }
      std::string value = on ? "1" : "0";
      if (value != published_[s]) {
        published_[s] = value;
        revertives_.push_back(RevertiveText(device_, s, value));
        if (on && !OnAir(0, s)) ++routed_;
      }
    }
  }

  int device_;
  bool meBanks_ = false;
  unsigned char entries_[7][200][10][4];
  unsigned char outputs_[7][8];
  std::string published_[121];
  std::vector<std::string> revertives_;
  int decoded_ = 0;
  int routed_ = 0;
};

// A message drawn to hit the interesting rows often: sources 0..129 (a few
// beyond the source slots), the M/E output rows, M/E bank bytes up to 6,
// indices and outputs up to one beyond their range, now and then a wrong
// type or a class without slots.
std::vector<unsigned char> RandomMessage(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  bool on = pick(100) < 55;
  unsigned char m[kahuna::MAX_LENGTH];
  int length = 0;
  int kind = pick(100);
  if (kind < 35) {
    int choice = pick(10);
    if (choice < 5)
      length = kahuna::BuildStb(m, 1, 0, pick(130), on);
    else if (choice < 9)
      length = kahuna::BuildStb(m, 5, static_cast<unsigned char>(pick(6)), pick(8), on);
    else
      length = kahuna::BuildStb(m, static_cast<unsigned char>(pick(8)),
                                static_cast<unsigned char>(pick(4)), pick(300), on);
  } else if (kind < 90) {
    int type = pick(40) == 0 ? 3 : 2;
    int cls = pick(30) == 0 ? pick(8) : 1;
    length = kahuna::BuildBtb(m, static_cast<unsigned char>(pick(7)),
                              static_cast<unsigned char>(pick(11)),
                              static_cast<unsigned char>(pick(5)), static_cast<unsigned char>(cls),
                              static_cast<unsigned char>(pick(3)), pick(130), on,
                              static_cast<unsigned char>(type));
  } else {
    int type = pick(30) == 0 ? 4 : 5;
    // Flags mostly cleared again, so that flagged banks come and go.
    length = kahuna::BuildOutputStatus(m, static_cast<unsigned char>(pick(7)), pick(9),
                                       pick(100) < 35, static_cast<unsigned char>(type));
  }
  return std::vector<unsigned char>(m, m + length);
}

TEST(Equivalence, EngineRevertivesEqualAFullDerivationAfterEveryMessage) {
  const int MESSAGES = 4000;
  std::mt19937 random(20240611);
  EngineRig rig;
  ReferenceDriver reference(1);

  // M/E processing per stretch of the stream: on, off, on again.
  const struct {
    int messages;
    bool meBanks;
  } stretches[] = {{1800, true}, {700, false}, {MESSAGES - 2500, true}};

  for (const auto& stretch : stretches) {
    rig.Engine().SetMEBankMode(stretch.meBanks ? 1 : 0);
    reference.SetMeBanks(stretch.meBanks);
    std::string bytes;
    for (int i = 0; i < stretch.messages; ++i) {
      std::vector<unsigned char> m = RandomMessage(random);
      reference.Message(m.data());
      bytes.append(m.begin(), m.end());
    }
    // Chunks of uneven size, so that messages are split anywhere.
    for (size_t at = 0; at < bytes.size();) {
      size_t n = 1 + random() % 700;
      if (n > bytes.size() - at) n = bytes.size() - at;
      rig.Receive(bytes.substr(at, n));
      rig.messages.clear();
      rig.traces.clear();
      at += n;
    }
  }

  std::vector<std::string> texts;
  for (const SentRevertive& r : rig.revertives) texts.push_back(r.text);
  // The stream must exercise the rule, not just the first derivation, and
  // the M/E routes as much as the programme bank.
  ASSERT_GT(reference.Revertives().size(), 400u);
  ASSERT_GT(reference.Routed(), 50);
  ASSERT_EQ(texts.size(), reference.Revertives().size());
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(texts[i], reference.Revertives()[i]) << "revertive " << i;
  EXPECT_EQ(rig.Engine().GetCounters().mixerRx, reference.Decoded());
}

}  // namespace
