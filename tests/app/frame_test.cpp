// The main window's operations on a real frame whose components are created
// as at start-up, with a CSI client inside the test process: the dispatcher,
// mixer decoding and the source tally, slot publishing, polls, queries and
// info writes (through the real CSI link), the queue and its drain, the
// connection display, the message list and the switches.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/zelvanorFrame.h"
#include "bncs/ccsilink.h"
#include "bncs/cinfotable.h"
#include "bncs/cprofile.h"
#include "engine/ctallyengine.h"
#include "mixer/ctallybank.h"
#include "mixer/kahunamessages.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "support/events.h"
#include "tests/app/appenv.h"
#include "tests/app/fakecsi.h"

namespace {

const int WORKSTATION = 3;

// One CSI client for the whole process: every frame's link finds it.
fakecsi& Csi() {
  static fakecsi* csi = new fakecsi(WORKSTATION);
  return *csi;
}

// Every frame gets its own device number, so that its device file (and the
// switches stored there) starts fresh.
int NextDevice() {
  static int device = 100;
  return ++device;
}

std::string Revertive(int device, int slot, const std::string& text) {
  char buffer[600];
  snprintf(buffer, sizeof buffer, "IR %03d %03d '%s'", device, slot, text.c_str());
  return buffer;
}

std::vector<std::string> ListLines(zelvanorFrame* frame) {
  std::vector<std::string> lines;
  wxListBox* list = frame->MessageList();
  for (unsigned i = 0; i < list->GetCount(); ++i)
    lines.push_back(std::string(list->GetString(i).mb_str(wxConvISO8859_1)));
  return lines;
}

bool HasLine(zelvanorFrame* frame, const std::string& line) {
  for (const std::string& l : ListLines(frame))
    if (l == line) return true;
  return false;
}

std::string DeviceKey(int device, const char* key) {
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  profile.SetWriteBack(false);
  char value[256] = "";
  profile.ReadDeviceString(device, "zelvanor", key, value, sizeof value, nullptr);
  return value;
}

void SetDeviceKey(int device, const char* key, const char* value) {
  cprofile profile("CC_ROOT", "CC_SYSTEM");
  profile.WriteDeviceString(device, "zelvanor", key, value);
}

// A listening socket on a free port of 127.0.0.1 (the port in *port), or -1.
int LoopbackListener(int* port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

class FrameTest : public ::testing::Test {
 protected:
  // Writes the given switches to a fresh device's file, then starts a frame
  // for it.
  // Further settings of that file come as name and value pairs.
  void Start(const char* debug = nullptr, const char* logging = nullptr,
             const std::vector<std::pair<const char*, std::string>>& settings = {}) {
    device_ = NextDevice();
    if (debug) SetDeviceKey(device_, "DebugMode", debug);
    if (logging) SetDeviceKey(device_, "LoggingMode", logging);
    for (const auto& setting : settings)
      SetDeviceKey(device_, setting.first, setting.second.c_str());
    Csi();
    frame_ = new zelvanorFrame(nullptr, wxID_ANY);
    dataFile_ = AppTestPath("dev.dat");
    ASSERT_TRUE(frame_->InitialiseForTests(device_, dataFile_.c_str()));
    Csi().Clear();
  }
  void SetUp() override { Start(); }

  HWND Link() const { return frame_->CsiLink()->GetLinkWindow(); }

  std::string Slot(int slot) {
    char text[600] = "";
    frame_->InfoTable()->ReadSlot(slot, text);
    return text;
  }

  void Stb(int cls, int super, int source, bool onAir) {
    unsigned char m[kahuna::STB_LENGTH];
    kahuna::BuildStb(m, static_cast<unsigned char>(cls), static_cast<unsigned char>(super),
                     source, onAir);
    frame_->OnCallback(0, EV_KAHUNA_STB, kahuna::STB_LENGTH, 0, 0, m);
  }
  void Btb(int me, int idxHi, int idxLo, int cls, int super, int source, bool onAir,
           int type = kahuna::BTB_TYPE_VALUE) {
    unsigned char m[kahuna::BTB_LENGTH];
    kahuna::BuildBtb(m, static_cast<unsigned char>(me), static_cast<unsigned char>(idxHi),
                     static_cast<unsigned char>(idxLo), static_cast<unsigned char>(cls),
                     static_cast<unsigned char>(super), source, onAir,
                     static_cast<unsigned char>(type));
    frame_->OnCallback(0, EV_KAHUNA_BTB, kahuna::BTB_LENGTH, 0, 0, m);
  }
  void Output(int me, int output, bool onProgramme, int type = kahuna::OUTPUT_TYPE_VALUE) {
    unsigned char m[kahuna::OUTPUT_LENGTH];
    kahuna::BuildOutputStatus(m, static_cast<unsigned char>(me), output, onProgramme,
                              static_cast<unsigned char>(type));
    frame_->OnCallback(0, EV_KAHUNA_OUTPUT, kahuna::OUTPUT_LENGTH, 0, 0, m);
  }
  // Bytes as the transport delivers them, then one tick of the drain.
  void Receive(const std::string& bytes) {
    frame_->OnCallback(0, EV_TCP_DATA, static_cast<int32_t>(bytes.size()), 7, 0,
                       const_cast<char*>(bytes.data()));
    frame_->DrainQueue();
  }
  // Publishes the first derivation (every source slot from "" to "0").
  void PublishAllOff() {
    Stb(1, 0, 0, false);
    Csi().Clear();
  }

  int device_ = 0;
  zelvanorFrame* frame_ = nullptr;
  std::string dataFile_;
};

// ---------------------------------------------------------------- dispatcher

TEST_F(FrameTest, ModeEventsOnlyForThisDeviceAndTheirResults) {
  struct Case {
    int32_t code;
    int device;  // 0: this device, else another one
    int32_t result;
    int32_t mode;
  } cases[] = {
      {EV_CSI_RXONLY, 0, 0, ctallyengine::TXRX_RXONLY},
      {EV_CSI_TXRX, 999, 1, ctallyengine::TXRX_RXONLY},
      {EV_CSI_TXRX, 0, 1, ctallyengine::TXRX_TXRX},
      {EV_CSI_RXONLY, 999, 0, ctallyengine::TXRX_TXRX},
  };
  for (const Case& c : cases) {
    intptr_t device = c.device ? c.device : device_;
    EXPECT_EQ(frame_->OnCallback(0, c.code, 0, 0, 0, reinterpret_cast<void*>(device)), c.result);
    EXPECT_EQ(frame_->TxRxMode(), c.mode) << c.code << " for " << device;
  }
}

TEST_F(FrameTest, RxOnlyThroughTheLinkChangesTitleAndMessages) {
  Csi().SendPlain(Link(), CSI_MSG_RXONLY, 0, device_);
  EXPECT_EQ(frame_->TxRxMode(), ctallyengine::TXRX_RXONLY);
  char title[200];
  snprintf(title, sizeof title, "zelvanor : V1.0.5.0 : WS 0 : DEV %d : IP 0.0.0.0,50009 : RxOnly",
           device_);
  EXPECT_EQ(std::string(frame_->GetTitle().mb_str()), title);
  std::vector<std::string> lines = ListLines(frame_);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Address 0.0.0.0");
  EXPECT_EQ(lines.back(), "Going RxOnly");

  EXPECT_EQ(Csi().SendPlain(Link(), CSI_MSG_TXRX, 0, device_), 1);
  snprintf(title, sizeof title, "zelvanor : V1.0.5.0 : WS 0 : DEV %d : IP 0.0.0.0,50009 : TxRx",
           device_);
  EXPECT_EQ(std::string(frame_->GetTitle().mb_str()), title);
  EXPECT_EQ(ListLines(frame_).back(), "Going TxRx");
}

TEST_F(FrameTest, OtherCodesAreAnsweredWithoutEffect) {
  const int32_t codes[] = {EV_DEBUG_TEXT, EV_CSI_NOTIFY, EV_CSI_REQUEST, EV_SQL_ROW,
                           EV_SQL_ERROR,  EV_COPYDATA_MSG, 0, -1, 99999};
  size_t lines = ListLines(frame_).size();
  for (int32_t code : codes)
    EXPECT_EQ(frame_->OnCallback(0, code, 1, 2, 3, const_cast<char*>("x")), 0) << code;
  EXPECT_EQ(frame_->OnCallback(0, EV_CSI_POLL, 0, 0, 0, nullptr), 1);
  // A shutdown request for another workstation, or without the close flag.
  EXPECT_EQ(frame_->OnCallback(WORKSTATION + 1, EV_SHUTDOWN_REQUEST, 2, 0, 0, nullptr), 0);
  EXPECT_EQ(frame_->OnCallback(0, EV_SHUTDOWN_REQUEST, 1, 0, 0, nullptr), 0);
  EXPECT_EQ(ListLines(frame_).size(), lines);
  EXPECT_EQ(frame_->BncsRxCount(), 0);
  EXPECT_TRUE(Csi().Received().empty());
}

TEST(FrameBeforeReady, CommandsAreDroppedUntilStartUpHasFinished) {
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  EXPECT_FALSE(frame->IsReady());
  EXPECT_EQ(frame->OnCallback(0, EV_CSI_COMMAND, 0, 0, 0, const_cast<char*>("IP 1 1 1 1")), 0);
  EXPECT_EQ(frame->BncsRxCount(), 0);
  // Timers fire before start-up has made the queue and the transport.
  frame->DrainQueue();
  frame->Reconnect();
  frame->UpdateCounters();
}

TEST_F(FrameTest, CloseOrderAndShutdownRequestEndTheProcessWithStatusZero) {
  EXPECT_EXIT(frame_->OnCallback(0, EV_CSI_CLOSE, 0, 0, 0, nullptr),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(frame_->OnCallback(0, EV_SHUTDOWN_REQUEST, 2, 0, 0, nullptr),
              ::testing::ExitedWithCode(0), "");
  // The workstation is the one of "CSI.INI" (0 on a fresh installation).
  EXPECT_EXIT(frame_->OnCallback(frame_->Workstation(), EV_SHUTDOWN_REQUEST, 3, 0, 0, nullptr),
              ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ mixer decoding

TEST_F(FrameTest, FirstStbPublishesAllSourceSlotsThenOnlyChanges) {
  Stb(1, 0, 4, true);
  std::vector<std::string> texts = Csi().RevertiveTexts();
  ASSERT_EQ(texts.size(), 120u);
  EXPECT_EQ(texts[0], Revertive(device_, 1, "0"));
  EXPECT_EQ(texts[4], Revertive(device_, 5, "1"));
  EXPECT_EQ(texts[119], Revertive(device_, 120, "0"));
  for (const CsiMessage& m : Csi().Received()) {
    EXPECT_EQ(m.message, (unsigned)CSI_MSG_REVERTIVE);
    EXPECT_EQ(m.param, 0u);
  }
  EXPECT_EQ(Slot(5), "1");
  EXPECT_EQ(frame_->MixerRxCount(), 1);
  EXPECT_EQ(frame_->BncsTxCount(), 120);
  EXPECT_TRUE(frame_->TallyBank(0)->IsOnAir(5));

  Csi().Clear();
  Stb(1, 0, 4, true);
  EXPECT_TRUE(Csi().RevertiveTexts().empty());
  Stb(1, 0, 4, false);
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 5, "0")});
  EXPECT_EQ(frame_->MixerRxCount(), 3);
}

TEST_F(FrameTest, MessagesWithoutASourceSlotChangeNoSlot) {
  PublishAllOff();
  int rx = frame_->MixerRxCount();
  // Source 255 (bytes 1, 0) is slot 256, beyond the banks; classes without a
  // slot; a BTB of the wrong type or an M/E bank beyond 6; an output status
  // message of the wrong type.
  Stb(1, 0, 255, true);
  for (int cls : {0, 2, 3, 7, 200}) Stb(cls, 0, 3, true);
  Btb(0, 0, 0, 1, 0, 3, true, 3);
  Btb(6, 0, 0, 1, 0, 3, true);
  Output(0, 3, true, 4);
  EXPECT_TRUE(Csi().RevertiveTexts().empty());
  EXPECT_EQ(frame_->MixerRxCount(), rx + 6 + 2 + 2 + 1);
  for (int bank = 0; bank < ctallyengine::TALLY_BANKS; ++bank) {
    EXPECT_FALSE(frame_->TallyBank(bank)->IsOnAir(4)) << bank;
    EXPECT_FALSE(frame_->TallyBank(bank)->AnyOutputStatus()) << bank;
  }
}

TEST_F(FrameTest, MeBankRouteCountsOnlyWithMeProcessingAndNoFlaggedOutput) {
  PublishAllOff();
  // M/E bank 1 (byte 0) tallies source 9 (slot 10) at IdxHi 2, IdxLo 1.
  Btb(0, 2, 1, 1, 0, 9, true);
  EXPECT_TRUE(frame_->TallyBank(1)->IsOnAir(10));
  // M/E 1 output 0 selected on the programme: programme-bank row 141.
  Stb(5, 0, 0, true);
  EXPECT_TRUE(Csi().RevertiveTexts().empty()) << "M/E processing is off";

  frame_->SetMEBankMode(1);
  EXPECT_EQ(frame_->MEBankMode(), 1);
  Stb(5, 0, 0, true);
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 10, "1")});

  // An output of M/E bank 1 flagged as on the programme: the bank is skipped
  // from the next STB or BTB message on.
  Csi().Clear();
  Output(0, 3, true);
  EXPECT_TRUE(frame_->TallyBank(1)->AnyOutputStatus());
  EXPECT_TRUE(Csi().RevertiveTexts().empty());
  Stb(5, 0, 0, true);
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 10, "0")});
  Csi().Clear();
  Output(0, 3, false);
  Btb(0, 2, 1, 1, 0, 9, true);
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 10, "1")});
  EXPECT_EQ(DeviceKey(device_, "EnableMEbanks"), "1");
}

TEST_F(FrameTest, BtbCountsTwiceAndOutputStatusOnce) {
  int rx = frame_->MixerRxCount();
  Btb(5, 9, 3, 1, 0, 1, true);
  EXPECT_EQ(frame_->MixerRxCount(), rx + 2);
  EXPECT_TRUE(frame_->TallyBank(6)->IsOnAir(2));
  Output(5, 7, true);
  EXPECT_EQ(frame_->MixerRxCount(), rx + 3);
  EXPECT_TRUE(frame_->TallyBank(6)->AnyOutputStatus());
  Output(5, 8, true);  // the bank refuses outputs above 7
  EXPECT_EQ(frame_->MixerRxCount(), rx + 4);
}

// ----------------------------------------------------------- slot publishing

TEST_F(FrameTest, DecodingTracesInOrder) {
  PublishAllOff();
  std::vector<std::string> lines = CaptureStderrLines([&] { Stb(1, 0, 255, true); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(100, '-') + " ST");
  EXPECT_EQ(lines[1], "PGM Bank (STB) - Class 1, Super 0, Source 255 : Slot 256 = 1");

  frame_->SetMEBankMode(1);
  Stb(5, 0, 0, true);  // M/E bank 1, output 0 on the programme
  lines = CaptureStderrLines([&] { Btb(0, 2, 1, 1, 0, 9, true); });
  std::vector<std::string> expected = {
      "0000: f2 00 00 00 02 00 02 01 01 00 00 09 80 00 00 00   ................",
      std::string(100, '-') + " BT",
      "ctallybank(1)::Set 10 2 1 = 1",
      "M/E Bank (BTB) - Class 1, M/E Bank 1, M/E IdxHi 2, M/E IdxLo 1, Super 0, Source 9 : Slot "
      "10 = 1",
      "ctallybank(1)::Source 10 IsOnAir() at 2 1",
      "+++ Source 10 is live on M/E bank 1 via output 0 at PGM source slot 141",
      "*********************************************** ProcessSlotUpdate : Slot 10 = Old = 0, New "
      "= 1",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  lines = CaptureStderrLines([&] { Output(2, 5, true); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(66, '!') + " ctallybank(3)::SetOutputStatus 5 1");
  EXPECT_EQ(lines[1], "ME 2, OP 5 is PGM");
}

TEST_F(FrameTest, ProcessSlotUpdatePublishesOnlyChanges) {
  frame_->InfoTable()->WriteSlot(5, "1");
  EXPECT_EQ(frame_->ProcessSlotUpdate(5, "1"), 0);
  EXPECT_TRUE(Csi().Received().empty());
  EXPECT_EQ(frame_->BncsTxCount(), 0);

  EXPECT_EQ(frame_->ProcessSlotUpdate(5, "0"), 1);
  EXPECT_EQ(Slot(5), "0");
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 5, "0")});
  EXPECT_EQ(frame_->BncsTxCount(), 1);

  // RxOnly: the revertive still goes out, the counter stays.
  frame_->SetTxRxMode(ctallyengine::TXRX_RXONLY);
  Csi().Clear();
  EXPECT_EQ(frame_->ProcessSlotUpdate(5, "1"), 1);
  EXPECT_EQ(Csi().RevertiveTexts().size(), 1u);
  EXPECT_EQ(frame_->BncsTxCount(), 1);
}

TEST_F(FrameTest, DiagnosticModeShowsUpdatesAndLongTextsAreCut) {
  frame_->SetDiagnosticMode(1);
  frame_->ProcessSlotUpdate(7, "on");
  EXPECT_EQ(ListLines(frame_).back(), "Update : Slot 7 = , New = on");
  std::string longText(300, 'x');
  Csi().Clear();
  frame_->ProcessSlotUpdate(8, longText.c_str());
  EXPECT_EQ(Slot(8), std::string(255, 'x'));
  EXPECT_EQ(Csi().RevertiveTexts(),
            std::vector<std::string>{Revertive(device_, 8, std::string(255, 'x'))});
}

// --------------------------------------------------- polls, queries, writes

struct PollCase {
  const char* command;  // %d stands for this device
  unsigned message;
  int first, last;  // expected range, first > last: nothing sent
  unsigned param;
};

TEST_F(FrameTest, PollsAndQueriesAnswerTheRangeWithBit15OnTheLast) {
  frame_->InfoTable()->WriteSlot(1, "a");
  frame_->InfoTable()->WriteSlot(2, "b");
  frame_->InfoTable()->WriteSlot(3, "c");
  frame_->InfoTable()->WriteSlot(4096, "last");
  const PollCase cases[] = {
      {"IP %d 1 3 7", CSI_MSG_REVERTIVE, 1, 3, 7},
      {"IQ %d 4090 5000 2", CSI_MSG_REVERTIVE_QUERY, 4090, 4096, 2},
      {"IP %d 0 0 1", 0, 1, 0, 0},
      {"IP %d -5 2 9", CSI_MSG_REVERTIVE, 1, 2, 9},
      {"XP %d 3 3 1", CSI_MSG_REVERTIVE, 3, 3, 1},  // the first letter is not looked at
      {"IP %d 5 4 1", 0, 1, 0, 0},
      {"IP %d 1 -1 1", 0, 1, 0, 0},
      {"IP %d 2 3", CSI_MSG_REVERTIVE, 2, 3, 0},  // no workstation: to all
      {"IP %d", 0, 1, 0, 0},
      {"IP %d 1", 0, 1, 0, 0},
      {"IP", 0, 1, 0, 0},
      {"I", 0, 1, 0, 0},
      {"", 0, 1, 0, 0},
      {"IP 0 1 1 1", 0, 1, 0, 0},
      {"IP 1000 1 1 1", 0, 1, 0, 0},
      {"IP 99999999999 1 1 1", 0, 1, 0, 0},
      {"IP %d 4096 99999999999 4", CSI_MSG_REVERTIVE, 4096, 4096, 4},
      {"IP -%d 1 1 1", 0, 1, 0, 0},
      {"IR %d 1 1 1", 0, 1, 0, 0},
      {"IP %dabc 1 1 1", 0, 1, 0, 0},
  };
  int received = 0;
  for (const PollCase& c : cases) {
    char command[200];
    snprintf(command, sizeof command, c.command, device_);
    Csi().Clear();
    Csi().SendCommand(Link(), command);
    ++received;
    EXPECT_EQ(frame_->BncsRxCount(), received) << command;
    std::vector<CsiMessage> sent = Csi().Received();
    if (c.first > c.last) {
      EXPECT_TRUE(sent.empty()) << command;
      continue;
    }
    ASSERT_EQ(sent.size(), static_cast<size_t>(c.last - c.first + 1)) << command;
    for (int slot = c.first; slot <= c.last; ++slot) {
      const CsiMessage& m = sent[slot - c.first];
      EXPECT_EQ(m.message, c.message) << command;
      EXPECT_EQ(m.text, Revertive(device_, slot, Slot(slot))) << command;
      EXPECT_EQ(m.param, slot == c.last ? (c.param | 0x8000u) : c.param) << command;
    }
  }
  // Another device's poll: nothing sent, the receive counter still counts.
  Csi().Clear();
  char other[64];
  snprintf(other, sizeof other, "IP %d 1 3 7", device_ + 1);
  Csi().SendCommand(Link(), other);
  EXPECT_TRUE(Csi().Received().empty());
  EXPECT_EQ(frame_->BncsRxCount(), received + 1);
}

TEST_F(FrameTest, AnswersToPollsCountOnlyInTxRx) {
  Csi().SendCommand(Link(), "IP " + std::to_string(device_) + " 1 4 0");
  EXPECT_EQ(frame_->BncsTxCount(), 4);
  frame_->SetTxRxMode(ctallyengine::TXRX_RXONLY);
  Csi().Clear();
  Csi().SendCommand(Link(), "IP " + std::to_string(device_) + " 1 4 0");
  EXPECT_EQ(Csi().RevertiveTexts().size(), 4u);
  EXPECT_EQ(frame_->BncsTxCount(), 4);
}

struct WriteCase {
  const char* command;  // %d stands for this device
  int slot;             // 0: nothing stored or sent
  const char* stored;
};

TEST_F(FrameTest, InfoWritesStoreAndPublish) {
  const WriteCase cases[] = {
      {"IW %d 'on air' 7 3", 7, "on air"},
      {"IW %d 'x' 4095 3", 4096, "x"},
      {"IW %d 'y' 4096 3", 4095, "y"},
      {"IW %d '' 9 3", 9, ""},
      {"IW %d 'same' 9 3", 9, "same"},
      {"IW %d plain 10 3", 10, "plain"},
      {"IW %d 'a  b' 11", 11, "a  b"},
      {"IW %d 'x' 0 3", 0, nullptr},
      {"IW %d 'x' 4097 3", 0, nullptr},
      {"IW %d 'x' -1 3", 0, nullptr},
      {"IW %d 'unterminated 12 3", 0, nullptr},
      {"IW %d", 0, nullptr},
      {"IW", 0, nullptr},
      {"IW 0 'x' 12 3", 0, nullptr},
      {"IW 999 'x' 12 3", 0, nullptr},
  };
  for (const WriteCase& c : cases) {
    char command[200];
    snprintf(command, sizeof command, c.command, device_);
    Csi().Clear();
    int tx = frame_->BncsTxCount();
    Csi().SendCommand(Link(), command);
    if (!c.slot) {
      EXPECT_TRUE(Csi().Received().empty()) << command;
      EXPECT_EQ(frame_->BncsTxCount(), tx) << command;
      continue;
    }
    EXPECT_EQ(Slot(c.slot), c.stored) << command;
    ASSERT_EQ(Csi().Received().size(), 1u) << command;
    EXPECT_EQ(Csi().Received()[0].message, (unsigned)CSI_MSG_REVERTIVE);
    EXPECT_EQ(Csi().Received()[0].param, 0u);
    EXPECT_EQ(Csi().Received()[0].text, Revertive(device_, c.slot, c.stored)) << command;
    EXPECT_EQ(frame_->BncsTxCount(), tx + 1) << command;
  }
  // An unchanged write is published again.
  Csi().Clear();
  Csi().SendCommand(Link(), "IW " + std::to_string(device_) + " 'same' 9 3");
  EXPECT_EQ(Csi().RevertiveTexts().size(), 1u);
}

TEST_F(FrameTest, InfoWritesNeedTxRxAndLongTextsAreCut) {
  frame_->SetTxRxMode(ctallyengine::TXRX_RXONLY);
  Csi().SendCommand(Link(), "IW " + std::to_string(device_) + " 'x' 5 3");
  EXPECT_TRUE(Csi().Received().empty());
  EXPECT_EQ(Slot(5), "");

  frame_->SetTxRxMode(ctallyengine::TXRX_TXRX);
  Csi().Clear();
  std::string text(280, 'q');
  Csi().SendCommand(Link(), "IW " + std::to_string(device_) + " '" + text + "' 5 3");
  EXPECT_EQ(Slot(5), std::string(255, 'q'));
  EXPECT_EQ(Csi().RevertiveTexts(),
            std::vector<std::string>{Revertive(device_, 5, std::string(255, 'q'))});
}

TEST_F(FrameTest, MalformedCommandsNeverStopTheAnswers) {
  std::mt19937 random(12345);
  std::vector<std::string> commands = {std::string(600, 'W'), "IW " + std::string(600, '\''),
                                       "IP " + std::string(600, '9'),
                                       "IQ " + std::to_string(device_) + " " + std::string(590, '1')};
  const char alphabet[] = "IPQWR '0123456789-+ \t\x11\xac\xff";
  for (int i = 0; i < 300; ++i) {
    std::string command = i % 2 ? "IW " : "IP ";
    int length = static_cast<int>(random() % 700);
    for (int k = 0; k < length; ++k) command += alphabet[random() % (sizeof alphabet - 1)];
    commands.push_back(command);
  }
  for (const std::string& command : commands) {
    frame_->HandleCsiCommand(command.c_str());
    frame_->HandleInfoWrite(command.c_str());
  }
  Csi().Clear();
  frame_->InfoTable()->WriteSlot(42, "fine");
  Csi().SendCommand(Link(), "IP " + std::to_string(device_) + " 42 42 5");
  EXPECT_EQ(Csi().RevertiveTexts(), std::vector<std::string>{Revertive(device_, 42, "fine")});
}

// ------------------------------------------------ queue, drain, connection

TEST_F(FrameTest, DataIsDumpedThenParsed) {
  std::string bytes(20, '\0');
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<char>(0x41 + i);
  frame_->MessageList()->Clear();
  Receive(bytes);
  std::vector<std::string> lines = ListLines(frame_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lines[1], "0010: 51 52 53 54 " + std::string(38, ' ') + "QRST");
  // Bytes that hold no start byte are dropped by the parser.
  EXPECT_EQ(frame_->MixerRxCount(), 0);
}

TEST_F(FrameTest, ALargeReceiveLosesNoMessage) {
  // The transport hands over up to 16384 bytes at once: 682 STB messages
  // and the first 16 bytes of another, completed by the next receive.
  std::string bytes;
  unsigned char m[kahuna::STB_LENGTH];
  for (int i = 0; i < 683; ++i) {
    kahuna::BuildStb(m, 1, 0, i % 120, i % 2 == 0);
    bytes.append(reinterpret_cast<char*>(m), sizeof m);
  }
  ASSERT_EQ(bytes.size(), 16392u);
  Receive(bytes.substr(0, 16384));
  EXPECT_EQ(frame_->MixerRxCount(), 682);
  Receive(bytes.substr(16384));
  EXPECT_EQ(frame_->MixerRxCount(), 683);
  // Message 682 (source 82) switched its source on.
  EXPECT_EQ(Slot(83), "1");
  // A count of 0 or below (peer closed, receive error) is not queued.
  frame_->OnCallback(0, EV_TCP_DATA, 0, 7, 0, const_cast<char*>("x"));
  frame_->OnCallback(0, EV_TCP_DATA, -1, 7, 0, const_cast<char*>("x"));
  EXPECT_EQ(frame_->Engine()->QueueWaiting(), 0);
}

TEST_F(FrameTest, ConnectionStatesFollowTheTransportEvents) {
  // Only a connect and a close are queued; the transport's other codes do
  // nothing.
  struct Step {
    int32_t code;
    const char* message;  // nullptr: no new line
    bool connected;
    const char* status;   // nullptr: unchanged
  } steps[] = {
      {EV_TCP_CLOSED, "*** TCP Connect Failed ***", false, "Status : Disconnected"},
      {EV_TCP_REFUSED, nullptr, false, nullptr},
      {EV_TCP_FAILED, nullptr, false, nullptr},
      {EV_TCP_CONNECTED, "*** TCP Connected ***", true, "Status : Connected"},
      {EV_TCP_ACCEPTED, nullptr, true, nullptr},
      {EV_TCP_CONNECTED, "*** TCP Connected ***", true, "Status : Connected"},
      {EV_TCP_CLOSED, "*** TCP Disconnected ***", false, "Status : Disconnected"},
      {EV_TCP_ACCEPTED, nullptr, false, nullptr},
      {EV_TCP_CLOSEDOWN, nullptr, false, nullptr},
      {EV_TCP_RESERVED, nullptr, false, nullptr},
  };
  wxStatusBar* bar = frame_->GetStatusBar();
  for (const Step& s : steps) {
    size_t before = ListLines(frame_).size();
    std::string status(bar->GetStatusText(0).mb_str());
    EXPECT_EQ(frame_->OnCallback(0, s.code, 9, 0, 0, nullptr), 0);
    bool queued = s.code == EV_TCP_CONNECTED || s.code == EV_TCP_CLOSED;
    EXPECT_EQ(frame_->Engine()->QueueWaiting(), queued ? 1 : 0) << s.code;
    frame_->DrainQueue();
    std::vector<std::string> lines = ListLines(frame_);
    if (s.message) {
      EXPECT_EQ(lines.size(), before + 1) << s.code;
      EXPECT_EQ(lines.back(), s.message);
    } else {
      EXPECT_EQ(lines.size(), before) << s.code;
    }
    EXPECT_EQ(frame_->IsConnected(), s.connected) << s.code;
    EXPECT_EQ(std::string(bar->GetStatusText(0).mb_str()), s.status ? s.status : status)
        << s.code;
    if (s.status) {
      wxColour colour = frame_->IndicatorBar()->GetBackgroundColour();
      EXPECT_EQ(colour, s.connected ? wxColour(0, 255, 0) : wxColour(255, 0, 0)) << s.code;
    }
  }
}

// The retry timer's tick may come after the mixer accepted the connection but
// before its event was drained (a start-up slower than the timer's period):
// the accepted connection stays, with what the mixer may have sent on it.
TEST_F(FrameTest, ARetryKeepsAConnectionTheMixerHasAccepted) {
  int port = 0;
  int listener = LoopbackListener(&port);
  ASSERT_GE(listener, 0);
  Start(nullptr, nullptr, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(port)}});

  frame_->Reconnect();  // not connected: the first attempt
  int mixer = accept(listener, nullptr, nullptr);
  ASSERT_GE(mixer, 0);
  ASSERT_FALSE(frame_->IsConnected()) << "the connect event is still to come";
  frame_->Reconnect();

  char byte;
  ssize_t got = recv(mixer, &byte, 1, MSG_DONTWAIT);
  int error = errno;
  EXPECT_EQ(got, -1) << "the accepted connection was closed";
  EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << error;
  pollfd another = {listener, POLLIN, 0};
  EXPECT_EQ(poll(&another, 1, 0), 0) << "a second connection was made";
  close(mixer);
  close(listener);
}

// IP_Port must name a TCP port. Any other value is reported and never
// connected, neither at once nor on the retry timer: not even one that a
// wrap to 16 bits (the socket's port field) or to 32 bits (the integer read
// of an INI file) would turn into a good port.
TEST_F(FrameTest, ABadMixerPortIsReportedAndNeverConnected) {
  int listenPort = 0;
  int listener = LoopbackListener(&listenPort);
  ASSERT_GE(listener, 0);
  const long long port = listenPort;

  const std::string bad[] = {std::to_string(port + 65536), std::to_string(port + 4294967296LL),
                             "0", "-1", "65536", "abc", ""};
  for (const std::string& value : bad) {
    Start(nullptr, nullptr, {{"IP_Address", "127.0.0.1"}, {"IP_Port", value}});
    EXPECT_TRUE(HasLine(frame_, "!Error! - IP_Port=" + value +
                                    " is not a port number (1 to 65535): no connection to the "
                                    "mixer is attempted until it is mended"))
        << value;
    frame_->Reconnect();
    frame_->Reconnect();
  }

  // A good port is connected at the first attempt, and no attempt of the
  // frames before waits ahead of it.
  Start(nullptr, nullptr, {{"IP_Address", "127.0.0.1"}, {"IP_Port", std::to_string(port)}});
  for (const std::string& line : ListLines(frame_))
    EXPECT_EQ(line.find("IP_Port"), std::string::npos) << line;
  frame_->Reconnect();
  pollfd waiting = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 10000), 1) << "the good port was not connected";
  int mixer = accept(listener, nullptr, nullptr);
  ASSERT_GE(mixer, 0);
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a bad port was connected as well";
  close(mixer);
  close(listener);
}

TEST_F(FrameTest, EventsAreHandledInArrivalOrderAndTheOverflowIsLost) {
  frame_->MessageList()->Clear();
  // A connect, 1021 closes and the connect that fills the queue; the closes
  // after it find no room.
  frame_->OnCallback(0, EV_TCP_CONNECTED, 9, 0, 0, nullptr);
  for (int i = 0; i < 1021; ++i) frame_->OnCallback(0, EV_TCP_CLOSED, 9, 0, 0, nullptr);
  frame_->OnCallback(0, EV_TCP_CONNECTED, 9, 0, 0, nullptr);
  for (int i = 0; i < 50; ++i) frame_->OnCallback(0, EV_TCP_CLOSED, 9, 0, 0, nullptr);
  EXPECT_EQ(frame_->Engine()->QueueWaiting(), 1023);
  frame_->DrainQueue();
  std::vector<std::string> lines = ListLines(frame_);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"*** TCP Connect Failed ***", "*** TCP Connect Failed ***",
                                      "*** TCP Connected ***"}));
  EXPECT_TRUE(frame_->IsConnected());
}

TEST_F(FrameTest, RandomMixerBytesAreHarmless) {
  std::mt19937 random(777);
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(random() & 0xFF);
  for (size_t at = 0; at < bytes.size(); at += 7001) Receive(bytes.substr(at, 7001));
  frame_->InfoTable()->WriteSlot(4000, "still here");
  Csi().Clear();
  Csi().SendCommand(Link(), "IP " + std::to_string(device_) + " 4000 4000 1");
  EXPECT_EQ(Csi().RevertiveTexts(),
            std::vector<std::string>{Revertive(device_, 4000, "still here")});
}

// ------------------------------------------------------------- message list

TEST_F(FrameTest, TheListKeepsTheNewest101LinesSelected) {
  for (int i = 0; i < 150; ++i) frame_->AddMessage("line %d", i);
  wxListBox* list = frame_->MessageList();
  ASSERT_EQ(list->GetCount(), 101u);
  EXPECT_EQ(list->GetString(0), "line 49");
  EXPECT_EQ(list->GetString(100), "line 149");
  EXPECT_EQ(list->GetSelection(), 100);
  frame_->AddMessage("%s", "100%s literal");
  EXPECT_EQ(ListLines(frame_).back(), "100%s literal");
}

TEST_F(FrameTest, HexDumpsStopAt8096Bytes) {
  std::vector<unsigned char> bytes(9000, 0x20);
  frame_->AddHexDump(bytes.data(), 9000);
  std::vector<std::string> lines = ListLines(frame_);
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines.back().substr(0, 6), "1f90: ");
  frame_->MessageList()->Clear();
  frame_->AddHexDump(bytes.data(), 0);
  EXPECT_TRUE(ListLines(frame_).empty());
}

TEST_F(FrameTest, CountersShowEightDigitsAndClear) {
  frame_->ProcessSlotUpdate(1, "z");
  frame_->HandleCsiCommand("IX");
  frame_->UpdateCounters();
  wxWindow* netTx = frame_->FindWindow(zelvanorFrame::ID_NETTX);
  wxWindow* netRx = frame_->FindWindow(zelvanorFrame::ID_NETRX);
  wxWindow* devTx = frame_->FindWindow(zelvanorFrame::ID_DEVTX);
  ASSERT_TRUE(netTx && netRx && devTx);
  EXPECT_EQ(netTx->GetLabel(), "00000001");
  EXPECT_EQ(netRx->GetLabel(), "00000001");
  EXPECT_EQ(devTx->GetLabel(), "00000000");
  wxCommandEvent event;
  frame_->OnClearCounters(event);
  frame_->UpdateCounters();
  EXPECT_EQ(netTx->GetLabel(), "00000000");
  EXPECT_EQ(netRx->GetLabel(), "00000000");
}

// ----------------------------------------------------------------- switches

TEST_F(FrameTest, AFreshProfileGetsAllFourSwitchesOff) {
  EXPECT_EQ(DeviceKey(device_, "DebugMode"), "0");
  EXPECT_EQ(DeviceKey(device_, "LoggingMode"), "0");
  EXPECT_EQ(DeviceKey(device_, "CaptureMode"), "0");
  EXPECT_EQ(DeviceKey(device_, "EnableMEbanks"), "0");
  EXPECT_EQ(DeviceKey(device_, "IP_Address"), "0.0.0.0");
  EXPECT_EQ(DeviceKey(device_, "IP_Port"), "50009");
  wxMenuBar* bar = frame_->GetMenuBar();
  EXPECT_FALSE(bar->IsEnabled(zelvanorFrame::ID_MENU_LOGGING));
  EXPECT_FALSE(bar->IsChecked(zelvanorFrame::ID_MENU_DIAGNOSTICS));
}

class SwitchTest : public FrameTest {
 protected:
  void SetUp() override {}
};

TEST_F(SwitchTest, LoggingWithoutDiagnosticsIsSwitchedOffAtStartUp) {
  Start("0", "1");
  std::vector<std::string> lines = ListLines(frame_);
  std::vector<std::string> expected = {"Diagnostic mode is OFF", "Logging mode is OFF",
                                       "Logging mode is OFF", "Capture mode is OFF",
                                       "ME Bank processing mode is OFF"};
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected);
  EXPECT_EQ(DeviceKey(device_, "LoggingMode"), "0");
  wxMenuBar* bar = frame_->GetMenuBar();
  EXPECT_FALSE(bar->IsChecked(zelvanorFrame::ID_MENU_LOGGING));
  EXPECT_FALSE(bar->IsEnabled(zelvanorFrame::ID_MENU_LOGGING));
}

TEST_F(SwitchTest, LogEchoUntilDiagnosticsGoOff) {
  Start("1", "1");
  ASSERT_TRUE(frame_->Log());
  char folder[200];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\zelvanor\\zelvanor_%03d", device_);
  EXPECT_TRUE(HasLine(frame_, std::string("Logging mode is ON - ") + folder));
  std::vector<std::string> logs;
  ASSERT_TRUE(port_listdir(folder, &logs));
  ASSERT_EQ(logs.size(), 1u);
  std::string logPath = port::MapPath(folder) + "/" + logs[0];

  unsigned char bytes[3] = {0x00, 0x25, 0x7F};
  frame_->AddHexDump(bytes, 3);
  frame_->AddMessage("%s", "a %s and %d");
  frame_->SetDiagnosticMode(0);
  frame_->AddMessage("not logged");
  EXPECT_EQ(frame_->Log(), nullptr);
  EXPECT_EQ(DeviceKey(device_, "LoggingMode"), "0");

  std::string log = ReadNativeFile(logPath);
  EXPECT_NE(log.find("Logging mode is ON - "), std::string::npos);
  EXPECT_NE(log.find("0000: 00 25 7f " + std::string(41, ' ') + ".%."), std::string::npos);
  EXPECT_NE(log.find("a %s and %d"), std::string::npos);
  EXPECT_EQ(log.find("not logged"), std::string::npos);
  size_t off = log.rfind("Logging mode is OFF");
  ASSERT_NE(off, std::string::npos);
  EXPECT_EQ(log.substr(off), "Logging mode is OFF\nLog closed.\n");
  // Capture now lands in the logging folder, where logging left the
  // process's current directory.
  frame_->SetCaptureMode(1);
  EXPECT_TRUE(HasLine(frame_, "Capture file is 'zelvanor_capture.dat'"));
  EXPECT_EQ(ListLines(frame_).back(), "Capture file open");
  ASSERT_TRUE(frame_->CaptureFile());
  Receive(std::string("\x01\xf1\x02", 3));
  frame_->SetCaptureMode(0);
  EXPECT_EQ(ListLines(frame_).back(), "Capture file closed");
  EXPECT_EQ(ReadNativeFile(port::MapPath(folder) + "/zelvanor_capture.dat"), std::string("\x01\xf1\x02", 3));
  EXPECT_EQ(DeviceKey(device_, "CaptureMode"), "0");
}

TEST_F(SwitchTest, LoggingSwitchedOnAgainClosesTheLogAlreadyOpen) {
  Start("1", "1");
  ASSERT_TRUE(frame_->Log());
  char folder[200];
  snprintf(folder, sizeof folder, "c:\\bncslogs\\zelvanor\\zelvanor_%03d", device_);
  frame_->SetLoggingMode(1);
  ASSERT_TRUE(frame_->Log());
  frame_->SetLoggingMode(0);
  std::vector<std::string> logs;
  ASSERT_TRUE(port_listdir(folder, &logs));
  ASSERT_EQ(logs.size(), 1u);
  std::string log = ReadNativeFile(port::MapPath(folder) + "/" + logs[0]);
  // The first log is closed before the second opens, not left open.
  size_t closed = log.find("Log closed.");
  ASSERT_NE(closed, std::string::npos);
  EXPECT_NE(log.find("Logging mode is ON - ", closed), std::string::npos);
}

}  // namespace

// ------------------------------------------------------------------- window

namespace {

struct ControlCase {
  long id;
  const char* name;
  int x, y, width, height;
  const char* label;  // nullptr: not checked
  int points;         // 0: no font of its own
};

}  // namespace

TEST(FrameWindow, ControlsSitWhereTheLayoutPutsThem) {
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  frame->Show();
  EXPECT_EQ(frame->GetClientSize(), wxSize(602, 248));
  EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
  EXPECT_EQ(frame->GetMaxSize(), frame->GetSize());
  EXPECT_EQ(frame->GetTitle(), "wxWidgets app");
  EXPECT_EQ(frame->GetName(), "wxID_ANY");
  const ControlCase cases[] = {
      {zelvanorFrame::ID_NETGROUPBOX, "ID_NETGROUPBOX", 160, 0, 208, 48, "BNCS Messages", 10},
      {zelvanorFrame::ID_DEVGROUPBOX, "ID_DEVGROUPBOX", 384, 0, 208, 48, "Kahuna Messages", 10},
      {zelvanorFrame::ID_LOGOBITMAP, "ID_LOGOBITMAP", 0, 0, 144, 208, nullptr, 0},
      {zelvanorFrame::ID_LISTBOX1, "ID_LISTBOX1", 152, 56, 448, 152, nullptr, 8},
      {zelvanorFrame::ID_VERTICALSHIM, "ID_VERTICALSHIM", 144, 0, 8, 208, "", 0},
      {zelvanorFrame::ID_NETTX, "ID_NETTX", 192, 24, 64, 16, "00000000", 10},
      {zelvanorFrame::ID_DEVTX, "ID_DEVTX", 416, 24, 64, 16, "00000000", 10},
      {zelvanorFrame::ID_NETRX, "ID_NETRX", 296, 24, 64, 16, "00000000", 10},
      {zelvanorFrame::ID_DEVRX, "ID_DEVRX", 520, 24, 64, 16, "00000000", 10},
      {zelvanorFrame::ID_NETTXLABEL, "ID_NETTXLABEL", 168, 24, 24, 16, "Tx ", 10},
      {zelvanorFrame::ID_DEVTXLABEL, "ID_DEVTXLABEL", 392, 24, 24, 16, "Tx ", 10},
      {zelvanorFrame::ID_NETRXLABEL, "ID_NETRXLABEL", 272, 24, 24, 16, "Rx ", 10},
      {zelvanorFrame::ID_DEVRXLABEL, "ID_DEVRXLABEL", 496, 24, 24, 16, "Rx ", 10},
      {zelvanorFrame::ID_STATICTEXT1, "ID_STATICTEXT1", 152, 52, 448, 4, "", 0},
  };
  for (const ControlCase& c : cases) {
    wxWindow* w = frame->FindWindow(c.id);
    ASSERT_TRUE(w) << c.name;
    EXPECT_EQ(w->GetName(), c.name);
    EXPECT_EQ(w->GetPosition(), wxPoint(c.x, c.y)) << c.name;
    EXPECT_EQ(w->GetSize(), wxSize(c.width, c.height)) << c.name;
    if (c.label) {
      EXPECT_EQ(w->GetLabel(), c.label) << c.name;
    }
    if (c.points) {
      EXPECT_EQ(w->GetFont().GetPointSize(), c.points) << c.name;
      EXPECT_EQ(w->GetFont().GetFaceName(), "Arial") << c.name;
    }
  }
  wxStatusBar* bar = frame->GetStatusBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetId(), zelvanorFrame::ID_STATUSBAR1);
  EXPECT_EQ(bar->GetFieldsCount(), 1);
  frame->Hide();
}

TEST(FrameWindow, MenusCarryTheirLabelsHelpAndKinds) {
  zelvanorFrame* frame = new zelvanorFrame(nullptr, wxID_ANY);
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(1), "&Options");
  EXPECT_EQ(bar->GetMenuLabel(2), "&Tools");
  EXPECT_EQ(bar->GetMenuLabel(3), "&Help");
  struct Item {
    long id;
    const char* label;
    const char* help;
    bool check;
  } items[] = {
      {zelvanorFrame::ID_MENU_QUIT, "&Quit\tAlt-F4", "Quit the application", false},
      {zelvanorFrame::ID_MENU_MEBANKS, "&Enable ME Banks", "", true},
      {zelvanorFrame::ID_MENU_DIAGNOSTICS, "&Diagnostics",
       "Toggles diagnostic information on and off", true},
      {zelvanorFrame::ID_MENU_LOGGING, "&Logging", "Toggles logging on and off", true},
      {zelvanorFrame::ID_MENU_CAPTURE, "Capture &Data", "", true},
      {zelvanorFrame::ID_MENU_CLEARLIST, "Clear &List Box", "Clears the List Box", false},
      {zelvanorFrame::ID_MENU_CLEARCOUNTERS, "Clear &Counters", "Clears the TxRx Counters", false},
      {zelvanorFrame::ID_MENU_ABOUT, "&About\tF1", "Show info about this application", false},
  };
  for (const Item& i : items) {
    wxMenuItem* item = bar->FindItem(i.id);
    ASSERT_TRUE(item) << i.label;
    EXPECT_EQ(item->GetItemLabel(), i.label);
    EXPECT_EQ(item->GetHelp(), i.help) << i.label;
    EXPECT_EQ(item->IsCheckable(), i.check) << i.label;
  }
  // The separator sits between "Capture &Data" and "Clear &List Box".
  wxMenu* tools = bar->GetMenu(2);
  ASSERT_EQ(tools->GetMenuItemCount(), 6u);
  EXPECT_TRUE(tools->FindItemByPosition(3)->IsSeparator());
}
