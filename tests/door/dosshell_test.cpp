// Alt-J's shell with a caller on COM1: the caller reads the two messages
// and nothing else, the port is quiet with its vector handed back while the
// shell runs, and the door goes on with its registers as they were.
#include "door/dosshell.h"

#include <string>

#include "door/hotkeys.h"
#include "door/keys.h"
#include "door/options.h"
#include "door/startup.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "rtl/hostdir.h"
#include "serial/port.h"
#include "shell/envtable.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

constexpr uint8_t kCom1Vector = 0x0C;
constexpr uint16_t kCom1 = 0x3F8;

class DosShellTest : public MachineTest {
 protected:
  void SetUp() override {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.com[0] = "idle";
    dir.Put("COMMAND.COM", "");
    config.drives['D'] = dir.Path();
    config.environment["COMSPEC"] = "D:\\COMMAND.COM";
    Boot(config);
    door::StartSubsystems();
    auto scripted = std::make_unique<pc::ScriptLine>();
    line = scripted.get();
    pc::TheMachine().Com(0)->Connect(std::move(scripted));
    boardVector = pc::GetIntVec(kCom1Vector);
    serial::SerialPort*& port = door::Run().port;
    serial::Driver().OpenPortAsFound(port, 0, 5000, 5000);
    ASSERT_NE(port, nullptr);
    serial::Driver().SetModemLines(*port, true, true);
    door::Options().LocalMode = false;
    door::Options().CarrierCheck = true;
    doorVector = pc::GetIntVec(kCom1Vector);
    // The command interpreter: what it sees while the door is away.
    pc::TheMachine().DosServices().RegisterProgram(
        "COMMAND.COM", [this](const pc::ExecContext& ctx) {
          ran = true;
          tail = ctx.commandTail;
          vectorWhileAway = pc::GetIntVec(kCom1Vector);
          ierWhileAway = pc::PortIn(kCom1 + 1);
          for (uint16_t i = 0; i < 0x1000; ++i) {
            const char c = static_cast<char>(pc::Peek(ctx.environment, i));
            if (c == 0 && environment.size() && environment.back() == 0) break;
            environment += c;
          }
          // The caller presses a key while the sysop works; the UART holds it.
          line->Queue("n");
          for (int i = 0; i < 20; ++i) pc::TheMachine().Idle();
          return 0;
        });
  }
  void Settle() {
    for (int i = 0; i < 50; ++i) pc::TheMachine().Idle();
  }
  std::string Sent() const { return std::string(line->sent.begin(), line->sent.end()); }

  HostDir dir;
  pc::ScriptLine* line = nullptr;
  pc::FarPtr boardVector, doorVector, vectorWhileAway;
  uint8_t ierWhileAway = 0xFF;
  bool ran = false;
  std::string tail, environment;
};

TEST_F(DosShellTest, TheCallerSeesTwoMessagesAndThePortComesBack) {
  const uint8_t ier = pc::PortIn(kCom1 + 1);
  door::SysopShell();
  Settle();
  ASSERT_TRUE(ran);
  EXPECT_EQ(tail, "");  // an interactive shell
  EXPECT_NE(environment.find(std::string("PROMPT=Type \"EXIT\" to return to LiNTEL Version "
                                         "2.67$_$p$g\0",
                                         58)),
            std::string::npos);
  EXPECT_EQ(vectorWhileAway, boardVector);
  EXPECT_EQ(ierWhileAway, 0);
  EXPECT_EQ(pc::GetIntVec(kCom1Vector), doorVector);
  EXPECT_EQ(pc::PortIn(kCom1 + 1), ier);
  EXPECT_EQ(Sent(), "SysOp has left the building...Thnx for waiting.");
  EXPECT_TRUE(line->dtr);
  // What the caller typed meanwhile is gone; what comes now reaches the door.
  serial::SerialPort& port = *door::Run().port;
  EXPECT_FALSE(serial::Driver().CharReady(port));
  line->Queue("y");
  Settle();
  ASSERT_TRUE(serial::Driver().CharReady(port));
  uint8_t c = 0;
  serial::Driver().GetChar(port, c);
  EXPECT_EQ(c, 'y');
}

// No interpreter at all: the door runs on and still thanks the caller.
TEST_F(DosShellTest, AShellThatCannotRunLeavesTheDoorAsItWas) {
  shell::PutEnv("COMSPEC=D:\\NOWHERE\\COMMAND.COM");
  shell::PutEnv("PATH=");
  pc::TheMachine().DosServices().ChangeDirectory("C:\\");  // no COMMAND.COM there either
  const uint8_t ier = pc::PortIn(kCom1 + 1);
  door::SysopShell();
  Settle();
  EXPECT_FALSE(ran);
  EXPECT_EQ(pc::GetIntVec(kCom1Vector), doorVector);
  EXPECT_EQ(pc::PortIn(kCom1 + 1), ier);
  EXPECT_EQ(Sent(), "SysOp has left the building...Thnx for waiting.");
}

TEST_F(DosShellTest, ACommandRunsThroughTheInterpreterWithSlashC) {
  door::ShellToDos("DIR /W");
  EXPECT_EQ(tail, "/C DIR /W");
  EXPECT_EQ(Sent(), "");
}

}  // namespace

namespace {

TEST_F(DosShellTest, AltJIsTheSysopsKeyForTheShell) {
  EXPECT_TRUE(door::HandleSysopKey(door::Key::AltJ));
  EXPECT_TRUE(ran);
  Settle();
  EXPECT_EQ(Sent(), "SysOp has left the building...Thnx for waiting.");
}

}  // namespace
