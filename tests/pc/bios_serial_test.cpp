/*
 * Calls the BIOS serial service by int 14h and compares the returned AH and AL with the state of
 * the UART behind it. Call loads the registers, raises the interrupt and hands back what the
 * service left in them. The scripted line is the far end: tests queue bytes or change its modem
 * lines before a call and look at what it was sent afterwards.
 */
#include "pc/bios_serial.h"

#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/uart.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

using namespace pc;

// The plain BIOS service, as int 14h is without a FOSSIL: COM1 on a
// scripted line, COM2 absent.
class BiosSerialTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineConfig config = MachineConfig::ForTests();
    config.com[0] = "idle";
    Boot(config);
    uart = TheMachine().Com(0);
    auto script = std::make_unique<ScriptLine>();
    // Kept for the tests; the UART owns the line after the move.
    line = script.get();
    uart->Connect(std::move(script));
  }
  Regs Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAh(ah);
    r.SetAl(al);
    r.dx = dx;
    Intr(0x14, r);
    return r;
  }
  int64_t Now() { return TheMachine().Clk().NowUs(); }

  Uart* uart = nullptr;
  ScriptLine* line = nullptr;
};

TEST_F(BiosSerialTest, InitSetsTheEightBiosSpeedsAndTheFormat) {
  struct Case {
    uint8_t al;
    uint16_t divisor;
    uint8_t lcr;
  };
  // The top three bits of AL choose the speed and the low five go to the line control register.
  // 0xBA is 101 11010: speed 5, 2400 baud, gives divisor 115200 / 2400 = 48, and 11010 is 0x1A.
  for (const Case c : {Case{0x03, 1047, 0x03}, Case{0x43, 384, 0x03}, Case{0xE3, 12, 0x03},
                       Case{0xBA, 48, 0x1A}, Case{0x8F, 96, 0x0F}}) {
    SCOPED_TRACE(c.al);
    const Regs r = Call(Int14::Init, c.al);
    EXPECT_EQ(uart->Divisor(), c.divisor);
    EXPECT_EQ(uart->LineControl(), c.lcr);
    EXPECT_EQ(r.Ah(), uart::Lsr::HoldingEmpty | uart::Lsr::TransmitterEmpty);
    EXPECT_EQ(r.Al() & uart::Msr::Lines, uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::Dcd);
  }
}

TEST_F(BiosSerialTest, SendRaisesDtrAndRtsAndWaitsForTheModem) {
  Regs r = Call(Int14::Send, 'b');
  EXPECT_FALSE(r.Ah() & Int14::TimedOut);
  TheMachine().Service();
  EXPECT_EQ(std::string(line->sent.begin(), line->sent.end()), "b");
  EXPECT_EQ(uart->ModemControl(), uart::Mcr::Dtr | uart::Mcr::Rts);
  // Without CTS it gives up after its timeout (one unit, about a second).
  line->lines = uart::Msr::Dsr | uart::Msr::Dcd;
  const int64_t start = Now();
  r = Call(Int14::Send, 'c');
  EXPECT_TRUE(r.Ah() & Int14::TimedOut);
  EXPECT_GE(Now() - start, 1000000);
  // Still only the 'b': the byte that timed out never reached the line.
  EXPECT_EQ(line->sent.size(), 1u);
}

TEST_F(BiosSerialTest, ReceiveTakesAByteWithItsErrorsOrTimesOut) {
  line->QueueByte('r', uart::Lsr::Parity);
  Regs r = Call(Int14::Receive);
  EXPECT_EQ(r.Al(), 'r');
  // AH holds the error bits alone; DataReady, which the line status also had, is not among them.
  EXPECT_EQ(r.Ah(), uart::Lsr::Parity);
  EXPECT_EQ(uart->ModemControl(), uart::Mcr::Dtr);  // RTS and OUT2 dropped, as the BIOS does
  const int64_t start = Now();
  r = Call(Int14::Receive);
  EXPECT_TRUE(r.Ah() & Int14::TimedOut);
  EXPECT_GE(Now() - start, 1000000);
}

TEST_F(BiosSerialTest, StatusIsTheLineAndModemStatusRegisters) {
  line->Queue("x");
  TheMachine().Service();
  const Regs r = Call(Int14::Status);
  EXPECT_TRUE(r.Ah() & uart::Lsr::DataReady);
  EXPECT_EQ(r.Al() & uart::Msr::Lines, uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::Dcd);
}

TEST_F(BiosSerialTest, PortsItDoesNotListAndOtherFunctionsAnswerNothing) {
  // 1 is the absent COM2 and 4 lies beyond the four ports a BIOS can list. AX comes back as it was
  // passed, function 03h in AH and 5Ah in AL.
  for (const uint16_t dx : {1, 4}) {
    const Regs r = Call(Int14::Status, 0x5A, dx);
    EXPECT_EQ(r.ax, 0x035A);
  }
  // A FOSSIL would answer this function with 1954h in AX, so the unchanged value shows there is
  // none.
  EXPECT_EQ(Call(0x04, 0x00, 0).ax, 0x0400);
}

}  // namespace
