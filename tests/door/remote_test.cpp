// The pipeline and the exit procedure with a caller on COM1: a scripted line
// that records what the door sent and how it left DTR.
#include <string>

#include "door/doorinit.h"
#include "door/options.h"
#include "door/output.h"
#include "door/startup.h"
#include "pc/host/line_script.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "pc/video.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "support/fixture.h"

namespace {

const std::string kEsc = "\x1b";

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
    line->lines &= ~pc::Msr::Dcd;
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
  line->lines &= ~pc::Msr::Dcd;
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

}  // namespace
