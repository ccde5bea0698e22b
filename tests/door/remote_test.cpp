// The pipeline and the exit procedure with a caller on COM1: a scripted line
// that records what the door sent and how it left DTR.
#include <algorithm>
#include <string>

#include "door/doorinit.h"
#include "door/options.h"
#include "door/output.h"
#include "door/startup.h"
#include "door/watchdog.h"
#include "modem/modem.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "pc/video.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

const std::string kEsc = "\x1b";

// Changes the caller's modem lines once the machine time reaches atUs.
class LineEvent : public pc::PollSource {
 public:
  LineEvent(pc::ScriptLine& line, int64_t atUs, uint8_t clear, uint8_t set)
      : line_(line), atUs_(atUs), clear_(clear), set_(set) {
    pc::TheMachine().AddPollSource(this);
  }
  ~LineEvent() override { pc::TheMachine().RemovePollSource(this); }
  int PollFd() const override { return -1; }
  int64_t DeadlineUs() const override { return done_ ? INT64_MAX : atUs_; }
  void Pump() override {
    if (done_ || pc::TheMachine().Clk().NowUs() < atUs_) return;
    line_.lines = static_cast<uint8_t>((line_.lines & ~clear_) | set_);
    done_ = true;
  }

 private:
  pc::ScriptLine& line_;
  int64_t atUs_;
  uint8_t clear_, set_;
  bool done_ = false;
};

class RemoteTest : public MachineTest {
 protected:
  void SetUp() override {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.com[0] = "idle";
    Boot(config);
    door::StartSubsystems();
    auto scripted = std::make_unique<pc::ScriptLine>();
    line = scripted.get();
    pc::TheMachine().Com(0)->Connect(std::move(scripted));
  }
  // Opens COM1 as the port start-up leaves it: DTR kept on close, carrier
  // checked, remote mode.
  void OpenCallersPort() {
    serial::SerialPort*& port = door::Run().port;
    serial::Driver().OpenPortAsFound(port, 0, 5000, 5000);
    ASSERT_NE(port, nullptr);
    port->Options &= ~serial::PortOptions::DropOnClose;
    serial::Driver().SetModemLines(*port, true, true);
    door::Options().LocalMode = false;
    door::Options().CarrierCheck = true;
  }
  void Settle() {
    for (int i = 0; i < 50; ++i) pc::TheMachine().Idle();
  }
  std::string Sent() const { return std::string(line->sent.begin(), line->sent.end()); }

  pc::ScriptLine* line = nullptr;
};

TEST_F(RemoteTest, CallerGetsTheSameTranslatedBytesAsTheLocalScreen) {
  OpenCallersPort();
  door::Options().Ansi = true;
  door::Options().Quiet = true;
  door::SendText("|07Hi\a");
  door::SendLine("@X1E!");
  Settle();
  EXPECT_EQ(Sent(), kEsc + "[0;37mHi" + kEsc + "[1;33;44m!\r\n");
  EXPECT_EQ(pc::TheMachine().Vid().CharAt(0, 0), 'H');
}

TEST_F(RemoteTest, LostCarrierEndsWithNinetyNineOnTheLocalConsoleOnly) {
  int code = -1;
  testing::internal::CaptureStdout();
  code = rtl::RunProgram([this] {
    door::DoorInit();
    OpenCallersPort();
    door::SendText("before");
    Settle();
    line->lines &= ~pc::uart::Msr::Dcd;
    Settle();
    door::SendText("after");
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No carrier..., Exiting with error level 99.\r\n");
  EXPECT_EQ(code, 99);
  EXPECT_EQ(Sent(), "before");
}

TEST_F(RemoteTest, WithoutCarrierCheckOutputGoesOnToThePort) {
  OpenCallersPort();
  door::Options().CarrierCheck = false;
  line->lines &= ~pc::uart::Msr::Dcd;
  Settle();
  door::SendText("still");
  Settle();
  EXPECT_EQ(Sent(), "still");
}

TEST_F(RemoteTest, ExitClosesThePortAndKeepsTheCallerConnected) {
  const int code = rtl::RunProgram([this] {
    door::DoorInit();
    OpenCallersPort();
    door::SendText(rtl::PString(std::string(200, 'x')));
    rtl::Halt(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(door::Run().port, nullptr);
  EXPECT_FALSE(door::Options().CarrierCheck);
  EXPECT_EQ(Sent(), std::string(200, 'x'));
  EXPECT_TRUE(line->dtr);
}

// The caller stops reading (CTS held down by the flow control) while the
// door has more to send than its buffer holds; SendChar waits for room only
// while the carrier is there, and for the inactivity timeout at most.
TEST_F(RemoteTest, SendCharWaitsForRoomOnlyWhileTheCallerIsThere) {
  const struct {
    const char* what;
    bool carrierCheck;
    uint8_t clear, set;  // what happens to the lines after a second
    int exitCode;
    const char* console;
    bool everything;  // all bytes reach the caller
    bool hungUp;      // the door dropped DTR
  } cases[] = {
      {"the caller reads again", true, 0, pc::uart::Msr::Cts, 0, "", true, false},
      {"the caller hangs up", true, pc::uart::Msr::Dcd, 0, 99,
       "No carrier..., Exiting with error level 99.\r\n", false, false},
      {"the caller hangs up, no carrier check", false, pc::uart::Msr::Dcd, 0, 0, "", false, false},
      {"the caller never reads again", true, 0, 0, 0, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::string expected;
    bool returned = false;
    int64_t startUs = 0;
    testing::internal::CaptureStdout();
    const int code = rtl::RunProgram([&] {
      door::DoorInit();
      OpenCallersPort();
      modem::NewModem(door::Run().modem, door::Run().port);
      serial::HardwareFlowOn(*door::Run().port, 4000, 500, serial::HardwareFlowOptions::RtsCts);
      door::Options().CarrierCheck = c.carrierCheck;
      line->lines &= ~pc::uart::Msr::Cts;
      startUs = pc::TheMachine().Clk().NowUs();
      LineEvent event(*line, startUs + 1000000, c.clear, c.set);
      for (int i = 0; i < 40; ++i) {
        const std::string chunk = std::string(1, static_cast<char>('A' + i % 26)) +
                                  std::string(199, static_cast<char>('a' + i % 26));
        expected += chunk;
        door::SendText(rtl::PString(chunk));
      }
      returned = true;
      // The exit's drain lets the rest go while the caller reads.
      for (int i = 0; i < 200 && !serial::TransmitterEmpty(*door::Run().port); ++i) Settle();
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(returned, c.everything || (c.exitCode == 0 && !c.hungUp && !c.carrierCheck));
    const bool dtrDropped = std::any_of(line->changes.begin(), line->changes.end(),
                                        [](const pc::ScriptLine::Change& x) { return !x.dtr; });
    EXPECT_EQ(dtrDropped, c.hungUp);
    if (c.hungUp) {
      // Not before the inactivity timeout.
      EXPECT_GE(pc::TheMachine().Clk().NowUs() - startUs,
                (door::kInactivityTimeoutSeconds - 1) * 1000000LL);
    }
    if (c.everything) {
      EXPECT_EQ(Sent(), expected);
    } else {
      // What went before CTS fell, nothing after the hang-up.
      EXPECT_LT(Sent().size(), expected.size());
      EXPECT_EQ(Sent(), expected.substr(0, Sent().size()));
    }
    pc::PowerOff();
  }
}

}  // namespace
