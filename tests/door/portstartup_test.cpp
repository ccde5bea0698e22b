// The port start-up of a remote call: the door takes over the port the board
// left open, through the UART driver, with the board's address override.
#include "door/portstartup.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "door/doorinit.h"
#include "door/output.h"
#include "modem/modem.h"
#include "pc/portbus.h"
#include "rtl/heap.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/board_layout.h"

namespace {

namespace Drop = layout::Drop;
namespace Config = layout::Config;

constexpr uint16_t kCom1Fcr = 0x3FA;

// Sits in front of a UART on the port bus and records what is written to
// its FIFO control register.
class FcrSpy : public pc::PortDevice {
 public:
  explicit FcrSpy(pc::Uart& uart) : uart_(uart) {
    pc::PortBus& bus = pc::TheMachine().Ports();
    bus.Unmap(&uart_);
    bus.Map(uart_.Base(), 8, this);
    bus.Map(uart_.Base(), 8, &uart_);
  }
  ~FcrSpy() override { pc::TheMachine().Ports().Unmap(this); }
  uint8_t In(uint16_t port) override { return uart_.In(port); }
  void Out(uint16_t port, uint8_t value) override {
    if (port == uart_.Base() + pc::uart::Reg::Iir) writes.push_back(value);
    uart_.Out(port, value);
  }
  std::vector<uint8_t> writes;

 private:
  pc::Uart& uart_;
};

class PortStartupTest : public BoardTest {
 protected:
  // A remote call on node 1 through COM1 and the UART driver; the board
  // configuration without an address override.
  void SetUp() override {
    BoardTest::SetUp();
    drop = RandomBytes(Drop::kSize, 11);
    drop[Drop::LocalCall] = 0;
    drop[Drop::ComPort] = 1;
    drop[Drop::CommDriver] = 0;
    board = RandomBytes(Config::kSize, 12);
    board[Config::PortIrq] = 0;
    PutWord(board, Config::PortBase, 0);
  }
  // One run of the door with the files as they stand now; body runs after
  // DoorInit. Returns the exit code and keeps what the local console showed.
  int RunDoor(const std::string& tail, const std::function<void()>& before = {},
              const std::function<void()>& body = {}) {
    MakeFile("PCEDOOR.DA1", drop);
    MakeFile("EXPRESS.CF1", board);
    config.commandTail = tail;
    BootDoor();
    testing::internal::CaptureStdout();
    const int code = rtl::RunProgram([&] {
      if (before) before();
      door::DoorInit();
      if (body) body();
    });
    console = testing::internal::GetCapturedStdout();
    return code;
  }
  std::string Sent() const { return line ? std::string(line->sent.begin(), line->sent.end()) : ""; }
  static std::string Failure(const std::string& message, int code) {
    return "\r\n" + message + "\a\r\nError code: " + std::to_string(code) + "\r\n";
  }

  std::string drop, board, console;
};

TEST_F(PortStartupTest, EveryStartUpFailureEndsWithItsCodeOnTheLocalConsoleOnly) {
  const struct {
    const char* what;
    uint8_t comPort;
    std::function<void(pc::ScriptLine&)> arrange;  // after boot, before DoorInit
    int exitCode;
    const char* message;
    bool fossil = false;  // the drop file names the FOSSIL driver
  } cases[] = {
      {"no UART at the port", 2, nullptr, 202, "Failed to open port..."},
      {"port number 0", 0, nullptr, 202, "Failed to open port..."},
      {"port number 9", 9, nullptr, 202, "Failed to open port..."},
      {"no memory for the buffers", 1,
       [](pc::ScriptLine&) { rtl::GetMem(static_cast<uint16_t>(rtl::MaxAvail() - 4000)); }, 8,
       "Failed to open port..."},
      {"no free registry slot", 1,
       [](pc::ScriptLine&) {
         static serial::SerialPort taken;
         taken.CloseProc = [](serial::SerialPort*& p) { p = nullptr; };
         for (uint8_t s = 1; s <= serial::kLastUartSlot; ++s)
           serial::Ports().PortRegistry[s] = &taken;
       },
       84, "Failed to open port..."},
      {"no FOSSIL driver resident", 1, nullptr, 134, "Failed to open port...", true},
      {"caller already gone", 1, [](pc::ScriptLine& l) { l.lines &= ~pc::uart::Msr::Dcd; }, 99,
       "No carrier..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drop[Drop::ComPort] = static_cast<char>(c.comPort);
    drop[Drop::CommDriver] = c.fossil ? 3 : 0;
    const int code = RunDoor("-N:1", [&] {
      if (c.arrange) c.arrange(*line);
    });
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(console, Failure(c.message, c.exitCode));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(door::Run().port, nullptr);
    // The exit procedure still ran: the drop file went back.
    EXPECT_EQ(opens[Dos("PCEDOOR.DA1")], 2);
    // A port that was opened is closed again by the exit procedures.
    for (uint8_t s = 1; s <= serial::kRegistrySlots; ++s) {
      EXPECT_EQ(serial::Ports().PortRegistry[s], nullptr) << int(s);
    }
  }
}

TEST_F(PortStartupTest, OpensThePortAsTheBoardLeftItAndKeepsTheCallerAtTheEnd) {
  serial::SerialPort opened;
  uint32_t heapBefore = 0;
  ASSERT_EQ(RunDoor(
                "-N:1", [&] { heapBefore = rtl::MemAvail(); },
                [&] {
                  ASSERT_NE(door::Run().port, nullptr);
                  opened = *door::Run().port;
                  ASSERT_NE(door::Run().modem, nullptr);
                  EXPECT_EQ(door::Run().modem->Port, door::Run().port);
                  door::SendText("hello");
                }),
            0);
  // The port, its buffers and the modem record are all given back.
  EXPECT_EQ(door::Run().modem, nullptr);
  EXPECT_EQ(rtl::MemAvail(), heapBefore);
  EXPECT_EQ(console, "");
  EXPECT_EQ(opened.ComNumber, 0);
  EXPECT_EQ(opened.BaseAddress, 0x3F8);
  EXPECT_EQ(opened.InSize, 5000);
  EXPECT_EQ(opened.OutSize, 5000);
  // The board's line settings stay: 38400 baud, 8 bits, no parity.
  EXPECT_EQ(line->baud, 38400u);
  EXPECT_EQ(line->lineControl, 0x03);
  // RTS/CTS: hold the caller at 4000, let go at 500, send only with CTS up.
  EXPECT_EQ(opened.HardFullLevel, 4000);
  EXPECT_EQ(opened.HardResumeLevel, 500);
  EXPECT_EQ(opened.HardTxWatched, pc::uart::Msr::Cts);
  EXPECT_EQ(opened.HardRxLines, pc::uart::Mcr::Rts);
  EXPECT_EQ(opened.Options, serial::PortOptions::UartDefault & ~serial::PortOptions::DropOnClose);
  EXPECT_EQ(Sent(), "hello");
  // DTR never fell, before the end or after it: the board still has the caller.
  EXPECT_TRUE(line->dtr);
  EXPECT_TRUE(line->rts);
  for (const pc::ScriptLine::Change& change : line->changes) EXPECT_TRUE(change.dtr);
  EXPECT_EQ(door::Run().port, nullptr);
  EXPECT_FALSE(door::Options().CarrierCheck);
}

TEST_F(PortStartupTest, CarrierCheckIsOnUnlessTheSwitchSaysNo) {
  const struct {
    const char* tail;
    bool carrier;
    bool checked;
  } cases[] = {{"-N:1", true, true}, {"-N:1 -C", true, false}, {"-N:1 -C", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + (c.carrier ? " with carrier" : " without carrier"));
    bool checked = !c.checked;
    EXPECT_EQ(RunDoor(
                  c.tail,
                  [&] {
                    if (!c.carrier) line->lines &= ~pc::uart::Msr::Dcd;
                  },
                  [&] {
                    checked = door::Options().CarrierCheck;
                    door::SendText("on");
                  }),
              0);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(console, "");
    // Without the check, output goes on to the port whether or not anyone is there.
    EXPECT_EQ(Sent(), "on");
  }
}

TEST_F(PortStartupTest, TheBoardsAddressOverrideNeedsBothTheBaseAndTheIrq) {
  const struct {
    uint8_t irq;
    uint16_t base;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  } cases[] = {
      {5, 0x2E8, 0x2E8, 5, 0x0D},   {2, 0x2E8, 0x2E8, 2, 0x0A},   {7, 0x3E8, 0x3E8, 7, 0x0F},
      {8, 0x2E8, 0x2E8, 8, 0x70},   {15, 0x2E8, 0x2E8, 15, 0x77}, {5, 0, 0x3F8, 4, 0x0C},
      {0, 0x2E8, 0x3F8, 4, 0x0C},   {1, 0x2E8, 0x3F8, 4, 0x0C},   {16, 0x2E8, 0x3F8, 4, 0x0C},
      {255, 0x2E8, 0x3F8, 4, 0x0C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "IRQ " << int(c.irq) << " base " << c.base);
    board[Config::PortIrq] = static_cast<char>(c.irq);
    PutWord(board, Config::PortBase, c.base);
    RunDoor("-N:1");
    const serial::UartDriverState& uart = serial::UartDriver();
    EXPECT_EQ(uart.Base[0], c.wantBase);
    EXPECT_EQ(uart.Irq[0], c.wantIrq);
    EXPECT_EQ(uart.Vector[0], c.wantVector);
    // No UART answers at the borrowed addresses of this machine.
    EXPECT_EQ(console.empty(), c.wantBase == 0x3F8) << console;
  }
}

TEST_F(PortStartupTest, TheOverriddenAddressIsTheOneOpened) {
  config.com[3] = "idle";  // a UART at 0x2E8, on IRQ 3 as the machine wires it
  board[Config::PortIrq] = 3;
  PutWord(board, Config::PortBase, 0x2E8);
  uint16_t base = 0;
  uint8_t vector = 0;
  EXPECT_EQ(RunDoor("-N:1 -C", {},
                    [&] {
                      base = door::Run().port->BaseAddress;
                      vector = door::Run().port->Vector;
                    }),
            0);
  EXPECT_EQ(base, 0x2E8);
  EXPECT_EQ(vector, 0x0B);
}

TEST_F(PortStartupTest, FifosLeftOffAreSwitchedOnWithTriggerLevelEight) {
  const struct {
    const char* what;
    const char* uart;
    bool fifosOn;   // as the board left them
    bool switched;  // the door writes FIFOs on, trigger 8
  } cases[] = {
      {"16550A with FIFOs off", "idle", false, true},
      {"16550A with FIFOs on", "idle", true, false},
      {"16550, whose FIFO is unusable", "idle,uart=16550", false, true},
      {"16450 without FIFOs", "idle,uart=16450", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config.com[0] = c.uart;
    std::unique_ptr<FcrSpy> spy;
    bool fifoOnAfterOpen = false;
    std::vector<uint8_t> writes;  // up to the open; closing restores them again
    RunDoor(
        "-N:1",
        [&] {
          if (c.fifosOn) pc::PortOut(kCom1Fcr, 0xC1);
          spy = std::make_unique<FcrSpy>(*pc::TheMachine().Com(0));
        },
        [&] {
          fifoOnAfterOpen = serial::FifoEnabled(0x3F8);
          writes = spy->writes;
        });
    EXPECT_EQ(console, "");
    // The detection probes with 0xC1 and switches back off with 0x01, 0x00;
    // only the door's own switch writes 0x01 and then 0x81.
    const std::vector<uint8_t> on8 = {0x01, 0x81};
    const bool switched =
        std::search(writes.begin(), writes.end(), on8.begin(), on8.end()) != writes.end();
    EXPECT_EQ(switched, c.switched);
    EXPECT_EQ(fifoOnAfterOpen, std::string(c.uart) == "idle");
    spy.reset();
  }
}

TEST_F(PortStartupTest, TheFossilDriverOpensItsPortNumberWithoutTheUartSteps) {
  config.fossil = true;
  config.com[1] = "idle";
  drop[Drop::ComPort] = 2;
  drop[Drop::CommDriver] = 3;
  board[Config::PortIrq] = 5;  // an override the FOSSIL path does not use
  PutWord(board, Config::PortBase, 0x2E8);
  pc::ScriptLine* com2 = nullptr;
  std::unique_ptr<FcrSpy> spy;
  serial::SerialPort opened;
  std::vector<uint8_t> fcrWrites;
  EXPECT_EQ(RunDoor(
                "-N:1",
                [&] {
                  auto scripted = std::make_unique<pc::ScriptLine>();
                  com2 = scripted.get();
                  pc::TheMachine().Com(1)->Connect(std::move(scripted));
                  spy = std::make_unique<FcrSpy>(*pc::TheMachine().Com(1));
                },
                [&] {
                  opened = *door::Run().port;
                  fcrWrites = spy->writes;
                  door::SendText("via fossil");
                }),
            0);
  EXPECT_EQ(console, "");
  EXPECT_EQ(opened.ComNumber, 1);
  EXPECT_GE(opened.RegistrySlot, 9);
  EXPECT_EQ(opened.Options,
            (serial::PortOptions::FossilDefault | 0xA000) & ~serial::PortOptions::DropOnClose);
  EXPECT_EQ(opened.HardRxLines, 1);
  EXPECT_EQ(serial::UartDriver().Base[1], 0x2F8);
  EXPECT_EQ(serial::UartDriver().Base[0], 0x3F8);
  std::string sent(com2->sent.begin(), com2->sent.end());
  EXPECT_EQ(sent, "via fossil");
  EXPECT_TRUE(com2->dtr);
  EXPECT_TRUE(com2->rts);
  // Neither the detection's probe (0xC1) nor the door's FIFO switch (0x81)
  // reached the UART: the resident driver runs it as it likes.
  EXPECT_EQ(std::count(fcrWrites.begin(), fcrWrites.end(), 0xC1), 0);
  EXPECT_EQ(std::count(fcrWrites.begin(), fcrWrites.end(), 0x81), 0);
  spy.reset();
}

TEST_F(PortStartupTest, LocalCallsOpenNoPort) {
  const struct {
    bool localCall;
    const char* tail;
  } cases[] = {{true, "-N:1"}, {true, "-N:1 -L"}, {false, "-N:1 -L"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.localCall << " " << c.tail);
    drop[Drop::LocalCall] = c.localCall;
    size_t changesAtStart = 0;
    EXPECT_EQ(RunDoor(
                  c.tail, [&] { changesAtStart = line->changes.size(); },
                  [] {
                    EXPECT_EQ(door::Run().port, nullptr);
                    door::SendText("local");
                  }),
              0);
    EXPECT_TRUE(door::Options().LocalMode);
    EXPECT_TRUE(line->sent.empty());
    EXPECT_EQ(line->changes.size(), changesAtStart);
  }
}

}  // namespace
