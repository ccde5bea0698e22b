/*
 * Drives COM1's emulated UART through its registers and checks what the program, the interrupt
 * controller and the line at the other end would see. Make boots a machine for the chip type
 * wanted and connects a ScriptLine, which supplies incoming bytes and modem signals and records
 * what the UART sends or changes. Bytes enter in two ways: Receive puts one straight into the
 * chip, while Queue leaves it on the line until the machine is serviced and time allows. Register
 * reads have side effects, so the order of the reads is part of what many tests check. Time stands
 * under the tests' control and moves on through Advance.
 */
#include "pc/uart.h"

#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/pic.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

using namespace pc;

// COM1 with a UART of the given type and a scripted line, driven at the
// register level; the tests pump the machine where time or the host matter.
class UartTest : public MachineTest {
 protected:
  // Boots again on each call and sets uart_ and line_ anew, so a test that calls it twice has to
  // go on with the reference from the latest call. The options are appended to the type in the
  // port's configuration, as ",pace" is.
  Uart& Make(const std::string& type = "16550a", const std::string& options = "") {
    MachineConfig config = MachineConfig::ForTests();
    config.com[0] = "idle,uart=" + type + options;
    Boot(config);
    uart_ = TheMachine().Com(0);
    auto line = std::make_unique<ScriptLine>();
    // Taken before the move, which leaves the unique_ptr empty. line_ only observes the line and
    // must not delete it.
    line_ = line.get();
    uart_->Connect(std::move(line));
    // Reading MSR clears its delta bits. Left set, they would count as a modem status cause as
    // soon as a test enables that interrupt.
    uart_->Read(uart::Reg::Msr);  // forget the carrier coming up
    return *uart_;
  }
  // Drops the FIFO bits 6 and 7, so one comparison serves chips with and without a FIFO. The call
  // is not neutral: when it reports the transmit cause it also clears it.
  uint8_t Iir() { return uart_->Read(uart::Reg::Iir) & 0x0F; }
  void Pump() { TheMachine().Service(); }
  // The clock moves first, so the service that follows finds the whole step already elapsed.
  void Advance(int64_t us) {
    TheMachine().Clk().Advance(us);
    Pump();
  }
  Uart* uart_ = nullptr;
  ScriptLine* line_ = nullptr;
};

TEST_F(UartTest, EachTypeAnswersTheScratchAndFifoProbesAsItsDataSheetSays) {
  struct Case {
    const char* type;
    bool scratch;
    uint8_t fifoBits;
  };
  for (const Case c : {Case{"8250b", false, 0x00}, Case{"16450", true, 0x00},
                       Case{"16550", true, 0x80}, Case{"16550a", true, 0xC0}}) {
    SCOPED_TRACE(c.type);
    Uart& u = Make(c.type);
    u.Write(uart::Reg::Scratch, 0x5A);
    EXPECT_EQ(u.Read(uart::Reg::Scratch) == 0x5A, c.scratch);
    EXPECT_EQ(u.Read(uart::Reg::Iir), 0x01);
    // The offset of IIR is the FIFO control register on writes. Bit 0 of 0xC1 enables the FIFO,
    // and a later read of IIR shows in its top bits what the chip made of that: 0x81 for a 16550,
    // 0xC1 for a 16550A, a plain 0x01 for the two without a FIFO.
    u.Write(uart::Reg::Iir, 0xC1);
    EXPECT_EQ(u.Read(uart::Reg::Iir), 0x01 | c.fifoBits);
    u.Write(uart::Reg::Iir, 0x00);
    EXPECT_EQ(u.Read(uart::Reg::Iir), 0x01);
  }
}

TEST_F(UartTest, DivisorLatchSharesOffsetsZeroAndOneAndTellsTheLine) {
  Uart& u = Make();
  // A value to find again later: the write of 0x00 to the same offset under DLAB must land in the
  // divisor's high byte and leave this one alone.
  u.Write(uart::Reg::Ier, 0x05);
  u.Write(uart::Reg::Lcr, uart::Lcr::Dlab | 0x03);
  u.Write(uart::Reg::Data, 0x30);  // 2400 baud
  u.Write(uart::Reg::Ier, 0x00);
  EXPECT_EQ(u.Read(uart::Reg::Data), 0x30);
  EXPECT_EQ(u.Read(uart::Reg::Ier), 0x00);
  // Bit 7 is clear in 0x1B, so this also closes the divisor latch. The line is then expected to
  // know 115200 / 48 = 2400 baud.
  u.Write(uart::Reg::Lcr, 0x1B);  // 8 data bits, even parity
  EXPECT_EQ(u.Read(uart::Reg::Ier), 0x05);
  EXPECT_EQ(u.Divisor(), 48);
  EXPECT_EQ(line_->baud, 2400u);
  EXPECT_EQ(line_->lineControl, 0x1B);
}

TEST_F(UartTest, IdentificationFollowsThePriorityOrderAsEachCauseIsCleared) {
  Uart& u = Make("16450");
  u.Write(uart::Reg::Ier, uart::Ier::Writable);  // raises the transmit cause: the register is empty
  line_->lines = uart::Msr::Cts | uart::Msr::Dsr;  // carrier lost
  Pump();
  // One byte with an error raises two causes, line status and received data. Reading LSR clears
  // the first and reading the data register the second.
  u.Receive('a', uart::Lsr::Parity);
  EXPECT_EQ(Iir(), uart::Iir::LineStatus);
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & uart::Lsr::Parity, uart::Lsr::Parity);
  EXPECT_EQ(Iir(), uart::Iir::ReceivedData);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'a');
  // This read clears the cause it reports, so the same call on the next line gives a different
  // answer. A further Iir() between them, even for a trace, would break the test.
  EXPECT_EQ(Iir(), uart::Iir::TransmitEmpty);
  EXPECT_EQ(Iir(), uart::Iir::ModemStatus);  // reading the transmit cause cleared it
  EXPECT_EQ(u.Read(uart::Reg::Msr), uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::DeltaDcd);
  EXPECT_EQ(Iir(), uart::Iir::NonePending);
}

// The interrupt line follows each cause: down at the read that clears it,
// and up through every read that clears nothing, the status polls of a
// sending handler among them.
TEST_F(UartTest, TheInterruptLineDropsAtTheReadThatClearsItsCause) {
  struct Case {
    const char* cause;
    uint8_t ier;
    // Runs after IER is set. The transmit case has nothing to do here, since enabling the
    // interrupt with an empty register is enough to raise it.
    std::function<void(Uart&, ScriptLine&)> raise;
    uint8_t clearingRead;
  };
  const Case cases[] = {
      {"line status", uart::Ier::LineStatus,
       [](Uart& u, ScriptLine&) { u.Receive('a', uart::Lsr::Parity); }, uart::Reg::Lsr},
      {"received data", uart::Ier::ReceivedData, [](Uart& u, ScriptLine&) { u.Receive('a', 0); },
       uart::Reg::Data},
      {"transmit empty", uart::Ier::TransmitEmpty, [](Uart&, ScriptLine&) {}, uart::Reg::Iir},
      {"modem status", uart::Ier::ModemStatus,
       [this](Uart&, ScriptLine& line) {
         line.lines = uart::Msr::Cts | uart::Msr::Dsr;
         Pump();
       },
       uart::Reg::Msr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    Uart& u = Make("16450");
    // Bit 4 of the master's request register is IRQ 4, COM1's line. A request shows there even
    // while the controller masks it, so nothing has to be unmasked.
    const auto line = [] { return TheMachine().Pic().Master().Irr() & 0x10; };
    u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
    u.Write(uart::Reg::Ier, c.ier);
    c.raise(u, *line_);
    ASSERT_EQ(line(), 0x10);
    // The data register is left out because reading it takes the byte. IIR comes last because it
    // is the clearing read of the transmit case.
    for (const uint8_t other : {uart::Reg::Ier, uart::Reg::Lcr, uart::Reg::Mcr, uart::Reg::Lsr,
                                uart::Reg::Msr, uart::Reg::Scratch, uart::Reg::Iir}) {
      // Stops before the clearing read, so the order of the list decides what is tried: line
      // status gets IER, LCR and MCR, while received data, whose register is not listed, gets all
      // seven.
      if (other == c.clearingRead) break;
      u.Read(other);
      EXPECT_EQ(line(), 0x10) << "read of register " << int{other};
    }
    u.Read(c.clearingRead);
    EXPECT_EQ(line(), 0);
  }
}

TEST_F(UartTest, FifoInterruptsAtEachTriggerLevel) {
  // The top two bits of FCR choose the trigger level and bit 0 enables the FIFO.
  for (const auto& [fcr, level] : {std::pair{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}}) {
    SCOPED_TRACE(level);
    Uart& u = Make();
    u.Write(uart::Reg::Iir, static_cast<uint8_t>(fcr));
    u.Write(uart::Reg::Ier, uart::Ier::ReceivedData);
    // Stops one byte short: for level 14, 13 bytes leave nothing pending and the 0x55 is the 14th.
    // The clock stands still meanwhile, so no timeout can report the bytes early.
    for (int i = 1; i < level; ++i) u.Receive(static_cast<uint8_t>(i), 0);
    EXPECT_EQ(Iir(), uart::Iir::NonePending);
    u.Receive(0x55, 0);
    EXPECT_EQ(Iir(), uart::Iir::ReceivedData);
  }
}

TEST_F(UartTest, BelowTheTriggerTheFifoTimesOutOnceNothingMoreArrives) {
  Uart& u = Make();
  // A trigger level of 8, which the three queued bytes never reach, so the timeout has to report
  // them.
  u.Write(uart::Reg::Iir, 0x81);
  u.Write(uart::Reg::Ier, uart::Ier::ReceivedData);
  line_->Queue("abc");
  Advance(10000);  // three character times and more
  EXPECT_EQ(Iir(), uart::Iir::Timeout);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'a');
  EXPECT_EQ(Iir(), uart::Iir::NonePending);  // a read restarts the timer
}

TEST_F(UartTest, OverrunKeepsTheFifoAndLosesTheNewByteButOverwritesWithoutFifo) {
  Uart& u = Make();
  u.Write(uart::Reg::Iir, 0x01);
  // Bytes 0 to 16 for 16 places: the last one, 16, is lost, and 15 ends the FIFO.
  for (int i = 0; i < 17; ++i) u.Receive(static_cast<uint8_t>(i), 0);
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & (uart::Lsr::Overrun | uart::Lsr::DataReady),
            uart::Lsr::Overrun | uart::Lsr::DataReady);
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & uart::Lsr::Overrun, 0);  // cleared by the read
  std::vector<uint8_t> got;
  while (u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady) got.push_back(u.Read(uart::Reg::Data));
  EXPECT_EQ(got.size(), 16u);
  EXPECT_EQ(got.back(), 15);

  Uart& plain = Make("16450");
  plain.Receive('x', 0);
  plain.Receive('y', 0);
  EXPECT_EQ(plain.Read(uart::Reg::Lsr) & uart::Lsr::Overrun, uart::Lsr::Overrun);
  // With a single receive register the new byte replaces the unread one, so 'x' is gone.
  EXPECT_EQ(plain.Read(uart::Reg::Data), 'y');
}

TEST_F(UartTest, ErrorsOfAByteShowWhenItReachesTheTopOfTheFifo) {
  Uart& u = Make();
  u.Write(uart::Reg::Iir, 0x01);
  u.Receive('a', 0);
  u.Receive(0, uart::Lsr::Break);
  u.Receive('c', uart::Lsr::Framing);
  uint8_t lsr = u.Read(uart::Reg::Lsr);
  // The byte on top is clean, so no character error shows yet; FifoError alone tells that a faulty
  // byte lies deeper.
  EXPECT_EQ(lsr & (uart::Lsr::CharErrors | uart::Lsr::FifoError), uart::Lsr::FifoError);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'a');
  lsr = u.Read(uart::Reg::Lsr);
  EXPECT_EQ(lsr & (uart::Lsr::CharErrors | uart::Lsr::FifoError),
            uart::Lsr::Break | uart::Lsr::FifoError);
  EXPECT_EQ(u.Read(uart::Reg::Data), 0);
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & uart::Lsr::CharErrors, uart::Lsr::Framing);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'c');
  EXPECT_EQ(u.Read(uart::Reg::Lsr) &
                (uart::Lsr::CharErrors | uart::Lsr::FifoError | uart::Lsr::DataReady),
            0);
}

TEST_F(UartTest, FifoControlResetsAndSwitchingEmptiesTheFifos) {
  Uart& u = Make();
  u.Write(uart::Reg::Iir, 0x01);
  u.Receive('a', 0);
  u.Write(uart::Reg::Iir, 0x81);  // level change only: kept
  EXPECT_TRUE(u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady);
  u.Write(uart::Reg::Iir, 0x83);  // receive reset
  EXPECT_FALSE(u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady);
  u.Receive('b', 0);
  u.Write(uart::Reg::Iir, 0x00);  // off: emptied
  EXPECT_FALSE(u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady);
}

TEST_F(UartTest, Out2GatesTheInterruptLineToTheController) {
  Uart& u = Make();
  // Offset 1 is the mask register: with all levels open, the missing request below can't be put
  // down to a mask.
  TheMachine().Pic().Master().Write(1, 0x00);
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts);
  u.Write(uart::Reg::Ier, uart::Ier::ReceivedData);
  u.Receive('a', 0);
  EXPECT_EQ(TheMachine().Pic().Master().Irr() & 0x10, 0);
  // No new byte is needed: raising OUT2 lets the cause that is already pending through.
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
  EXPECT_EQ(TheMachine().Pic().Master().Irr() & 0x10, 0x10);
}

TEST_F(UartTest, LoopbackWiresOutputsBackAndHoldsTheLineInactive) {
  Uart& u = Make();
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
  // Forgets the change made by raising DTR and RTS, so the single entry checked below is the one
  // loopback causes.
  line_->changes.clear();
  u.Write(uart::Reg::Mcr, uart::Mcr::Loop | uart::Mcr::Rts | uart::Mcr::Out1);
  // RTS comes back as CTS and OUT1 as RI. DTR and OUT2 are off, so DSR and DCD read low.
  EXPECT_EQ(u.Read(uart::Reg::Msr) & uart::Msr::Lines, uart::Msr::Cts | uart::Msr::Ri);
  u.Write(uart::Reg::Data, 'z');
  Pump();
  EXPECT_EQ(u.Read(uart::Reg::Data), 'z');
  EXPECT_TRUE(line_->sent.empty());
  ASSERT_EQ(line_->changes.size(), 1u);
  EXPECT_FALSE(line_->changes[0].dtr || line_->changes[0].rts);
}

TEST_F(UartTest, PacedTransmitTakesTheCharacterTimeOfTheProgrammedSpeed) {
  Uart& u = Make("16550a", ",pace");
  u.Write(uart::Reg::Lcr, uart::Lcr::Dlab | 0x03);
  u.Write(uart::Reg::Data, 12);  // 9600 baud: 10 bits take 1041 us
  // Closes the divisor latch; otherwise the 'A' would be taken as a new divisor.
  u.Write(uart::Reg::Lcr, 0x03);
  u.Write(uart::Reg::Data, 'A');
  // The character went straight to the shift register, so the holding register is free again while
  // the transmitter is still busy.
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & (uart::Lsr::HoldingEmpty | uart::Lsr::TransmitterEmpty),
            uart::Lsr::HoldingEmpty);
  Advance(1000);
  EXPECT_TRUE(line_->sent.empty());
  Advance(50);
  EXPECT_EQ(line_->sent, std::vector<uint8_t>{'A'});
  EXPECT_TRUE(u.Read(uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty);
}

TEST_F(UartTest, UnpacedTransmitLeavesAtTheNextDeliveryPoint) {
  Uart& u = Make();
  u.Write(uart::Reg::Data, 'A');
  u.Write(uart::Reg::Data, 'B');  // needs the shift register: 'A' goes
  EXPECT_EQ(line_->sent, std::vector<uint8_t>{'A'});
  Pump();
  EXPECT_EQ(line_->sent, (std::vector<uint8_t>{'A', 'B'}));
}

// A port without a line costs nothing at delivery points once the last
// character written to it is gone, however it went.
TEST_F(UartTest, ALineLessPortIsQuietOnceItsLastCharacterIsGone) {
  Uart& u = Make();
  u.Connect(nullptr);
  for (const bool byIdleCall : {false, true}) {
    SCOPED_TRACE(byIdleCall ? "sent when the program waits" : "sent at a delivery point");
    u.Write(uart::Reg::Data, 'A');
    EXPECT_FALSE(u.Quiet());
    // Sends the character through the idle path first; without it the services below have to do
    // so. Either way the port must be quiet after two of them.
    if (byIdleCall) u.BeforeWait();
    Pump();
    Pump();
    EXPECT_TRUE(u.Quiet());
  }
}

TEST_F(UartTest, BreakSwallowsTheCharacterInTheShiftRegister) {
  Uart& u = Make();
  u.Write(uart::Reg::Data, 0);
  // Set before any service, while the zero is still in the shift register. A Pump() before this
  // line would send the character.
  u.Write(uart::Reg::Lcr, 0x03 | uart::Lcr::Break);
  Pump();
  EXPECT_TRUE(u.Read(uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty);
  u.Write(uart::Reg::Lcr, 0x03);
  EXPECT_TRUE(line_->sent.empty());
  EXPECT_EQ(line_->breaks, (std::vector<bool>{true, false}));
}

TEST_F(UartTest, UnpacedWireWaitsForRoomAndHonoursRtsWhenTheLineDoes) {
  Uart& u = Make("16450");
  line_->honourRts = true;
  line_->Queue("xy");
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Out2);
  Pump();
  EXPECT_FALSE(u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady);
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
  Advance(10000);
  // A 16450 holds one byte, so 'y' stays on the wire until 'x' is read, and there is no overrun
  // although time for both has passed.
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & (uart::Lsr::DataReady | uart::Lsr::Overrun),
            uart::Lsr::DataReady);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'x');
  Advance(10000);
  EXPECT_EQ(u.Read(uart::Reg::Data), 'y');
}

// A handler that reads "while an interrupt is pending" must end its pass
// however much the host has waiting: the FIFO fills one character per
// character time, as a receiver assembles them, and nothing is lost.
TEST_F(UartTest, UnpacedWireFillsTheFifoOnlyAsTheMachinesTimeMovesOn) {
  Uart& u = Make();
  u.Write(uart::Reg::Lcr, uart::Lcr::Dlab | 0x03);
  u.Write(uart::Reg::Data, 3);  // 38400 bps: a character every 260 us
  u.Write(uart::Reg::Ier, 0);
  u.Write(uart::Reg::Lcr, 0x03);
  u.Write(uart::Reg::Iir, 0xC1);
  u.Write(uart::Reg::Ier, uart::Ier::ReceivedData);
  u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
  std::string sent;
  for (int i = 0; i < 5000; ++i) sent += static_cast<char>('a' + i % 26);
  line_->Queue(sent);
  Advance(20000);  // the burst waited while the machine slept
  // The handler's reads are port accesses: delivery points, as in the door.
  const uint16_t base = u.Base();
  std::string got;
  size_t longest = 0;
  for (int pass = 0; pass < 2000 && got.size() < sent.size(); ++pass) {
    size_t taken = 0;
    // The guard turns an interrupt that never ends into a failed check rather than a hang.
    for (int guard = 0; !(PortIn(base + uart::Reg::Iir) & uart::Iir::NonePending) && guard < 10000;
         ++guard) {
      while (PortIn(base + uart::Reg::Lsr) & uart::Lsr::DataReady) {
        got += static_cast<char>(PortIn(base + uart::Reg::Data));
        ++taken;
      }
    }
    longest = std::max(longest, taken);
    // Room for about 15 characters at 260 us each, just under the 16 of the FIFO. At that rate
    // 5000 characters take some 340 passes, well within the 2000 allowed.
    Advance(4000);
  }
  // If bytes arrived regardless of time, the first pass would take thousands; the bound allows one
  // full FIFO and as much again arriving during the reads.
  EXPECT_LE(longest, 2u * Uart::kFifoSize);
  EXPECT_EQ(got, sent);
  EXPECT_EQ(u.Read(uart::Reg::Lsr) & uart::Lsr::Overrun, 0);
}

// While a host program ran in the machine's place nobody read the chip: what
// the caller sent meanwhile filled the FIFO and the rest overran it, unless
// the caller was held by RTS, whose bytes still wait on the wire.
TEST_F(UartTest, WhatArrivedWhileTheMachineStoodStillOverranTheReceiver) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by RTS" : "not held");
    Uart& u = Make();
    line_->honourRts = true;
    u.Write(uart::Reg::Iir, 0xC1);
    // The line honours RTS in both cases, so this bit alone decides whether the 40 characters are
    // delivered.
    u.Write(uart::Reg::Mcr, uart::Mcr::Dtr | (held ? 0 : uart::Mcr::Rts) | uart::Mcr::Out2);
    std::string sent;
    for (int i = 0; i < 40; ++i) sent += static_cast<char>('a' + i % 26);
    line_->Queue(sent);
    TheMachine().HostProgramEnded();
    // Kept before the reading loop, whose first LSR read would otherwise clear the overrun flag.
    const uint8_t lsr = u.Read(uart::Reg::Lsr);
    EXPECT_EQ(lsr & (uart::Lsr::DataReady | uart::Lsr::Overrun),
              held ? 0 : uart::Lsr::DataReady | uart::Lsr::Overrun);
    std::string got;
    for (int pass = 0; pass < 10; ++pass) {
      while (u.Read(uart::Reg::Lsr) & uart::Lsr::DataReady) {
        got += static_cast<char>(u.Read(uart::Reg::Data));
      }
      Advance(10000);
    }
    EXPECT_EQ(got, held ? "" : sent.substr(0, Uart::kFifoSize));
    // Not held, 16 characters were kept and 24 lost, leaving the wire empty. Held, RTS stays down
    // through the loop, so all 40 are still queued.
    EXPECT_EQ(line_->Queued(), held ? sent.size() : 0u);
  }
}

}  // namespace
