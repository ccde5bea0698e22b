/*
 * Exercises the interrupt-driven serial port driver against a simulated UART and the line behind
 * it. Bytes queued on the line reach the UART, Settle lets the machine run so that the interrupt
 * handler moves them into the port's input ring, and GetChar and PeekChar read that ring. PutChar
 * goes the other way, and Sent shows what came out on the line. The outcome of a driver call is
 * read with GetCommStatus straight after it, before a further call can replace it.
 */
#include "pc/cpu.h"
#include "pc/pic.h"
#include "serial/uart.h"
#include "serial_fixture.h"

namespace {

using namespace serial;

// Holds the port that most tests open, so that it is closed even when an assertion ends a test
// early.
class UartDriverTest : public SerialTest {
 protected:
  void TearDown() override {
    // ClosePort sets the pointer to null, so a test that has already closed its port is not closed
    // twice here. It comes before the base TearDown because closing still talks to the machine.
    if (port) Driver().ClosePort(port);
    SerialTest::TearDown();
  }
  SerialPort* port = nullptr;
};

TEST_F(UartDriverTest, OpeningAsFoundKeepsTheBoardsLineSettingsAndLines) {
  // Drops what was recorded during start-up, so the check for an empty list below covers the open
  // alone.
  line->changes.clear();
  port = Open();
  ASSERT_EQ(GetCommStatus(), Status::Success);
  ASSERT_NE(port, nullptr);
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  Driver().GetLine(*port, baud, parity, dataBits, stopBits, false);
  EXPECT_EQ(baud, 38400);
  EXPECT_EQ(parity, Parity::None);
  EXPECT_EQ(dataBits, 8);
  EXPECT_EQ(stopBits, 1);
  // The divisor is 115200 / baud, so 3 is 38400. Line control 0x03 means eight data bits, no
  // parity and one stop bit.
  EXPECT_EQ(uart->Divisor(), 3);
  EXPECT_EQ(uart->LineControl(), 0x03);
  EXPECT_TRUE(line->dtr && line->rts);
  EXPECT_TRUE(line->changes.empty());  // DTR and RTS never dipped
  EXPECT_EQ(port->Options, PortOptions::UartDefault);
  // Slots count from 1, which is why the first port is also looked up as entries[1] here and
  // PortRegistry[1] in the next test.
  EXPECT_EQ(port->RegistrySlot, 1);
  EXPECT_EQ(port->InterruptSlot, 1);
  // IRQ 4 arrives at vector 8 + 4 = 0x0C. In the mask register at 0x21 a zero bit lets the
  // interrupt through.
  EXPECT_EQ(pc::GetIntVec(0x0C), UartDriver().entries[1]);
  EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0);  // IRQ 4 open
}

TEST_F(UartDriverTest, OpenFailuresLeaveNothingBehind) {
  struct Case {
    uint8_t com;
    uint16_t in, out;
    uint16_t status;
  };
  // The sizes sit at the edges: an input ring of 9 is refused while 10 is accepted, and an output
  // ring of 65522 is refused while 65521 passes the size check and fails only for want of memory.
  for (const Case c :
       {Case{0, 9, 5000, Status::BadBufferSize}, Case{0, 5000, 65522, Status::BadBufferSize},
        Case{0, 10, 65521, Status::NoMemory},  // sizes pass, the heap is 12,000
        Case{4, 100, 100, Status::NoUart}}) {  // COM5: nothing at 4220h
    SCOPED_TRACE(c.status);
    // Starts as a non-null value, so the null found afterwards must have been written by the
    // failed open.
    SerialPort* p = reinterpret_cast<SerialPort*>(1);
    Driver().OpenPortAsFound(p, c.com, c.in, c.out);
    EXPECT_EQ(GetCommStatus(), c.status);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
    EXPECT_EQ(Ports().PortRegistry[1], nullptr);
  }
  // A good open after the four failures shows that no slot or block was left taken.
  Driver().OpenPortAsFound(port, 0, 10, 10);
  EXPECT_EQ(GetCommStatus(), Status::Success);
}

TEST_F(UartDriverTest, NinthOpenFindsNoSlot) {
  SerialPort* ports[8] = {};
  for (SerialPort*& p : ports) {
    // All eight open the same COM1, so what runs out is the driver's slots and not the UARTs.
    Driver().OpenPortAsFound(p, 0, 10, 10);
    ASSERT_NE(p, nullptr);
  }
  SerialPort* ninth = nullptr;
  Driver().OpenPortAsFound(ninth, 0, 10, 10);
  EXPECT_EQ(GetCommStatus(), Status::NoFreeSlot);
  EXPECT_EQ(ninth, nullptr);
  // The loop takes references because ClosePort clears the caller's pointer. A full heap
  // afterwards also shows that the refused ninth open kept nothing.
  for (SerialPort*& p : ports) Driver().ClosePort(p);
  EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
}

TEST_F(UartDriverTest, BytesArriveThroughTheInterruptHandlerInOrder) {
  port = Open();
  line->Queue("Hello, caller");
  Settle(8);
  std::string got;
  uint8_t ch;
  while (Driver().CharReady(*port)) {
    Driver().GetChar(*port, ch);
    EXPECT_EQ(GetCommStatus(), Status::Success);
    got += static_cast<char>(ch);
  }
  EXPECT_EQ(got, "Hello, caller");
  // The ring is empty now. 255 is also a legal data byte, so only the status tells a caller that
  // nothing was waiting.
  Driver().GetChar(*port, ch);
  EXPECT_EQ(ch, 255);
  EXPECT_EQ(GetCommStatus(), Status::NoCharWaiting);
  Driver().PeekChar(*port, ch, 1);
  EXPECT_EQ(GetCommStatus(), Status::NoCharWaiting);
}

TEST_F(UartDriverTest, PeekLooksAheadWithoutTaking) {
  port = Open(10, 10);
  line->Queue("abcdefgh");
  Settle(8);
  uint8_t first, third, next;
  Driver().PeekChar(*port, first, 1);
  // Positions count from 1, the byte GetChar would take next, so 3 is 'c'.
  Driver().PeekChar(*port, third, 3);
  Driver().GetChar(*port, next);
  EXPECT_EQ(first, 'a');
  EXPECT_EQ(third, 'c');
  EXPECT_EQ(next, 'a');
  // One byte has been taken, so seven remain, 'b' to 'h', and position 8 lies just past the end.
  Driver().PeekChar(*port, next, 8);
  EXPECT_EQ(next, 255);
  EXPECT_EQ(GetCommStatus(), Status::NoCharWaiting);
}

TEST_F(UartDriverTest, LineErrorsAreReportedOnceWithTheirByte) {
  struct Case {
    uint8_t errors;
    uint16_t status;
  };
  for (const Case c : {Case{pc::uart::Lsr::Parity, Status::ParityError},
                       Case{pc::uart::Lsr::Framing, Status::FramingError}}) {
    SCOPED_TRACE(c.status);
    port = Open();
    // The error travels with its byte through the ring: it is reported when 'e' is taken, not when
    // it arrives, and is gone by the time 'f' is read.
    line->QueueByte('e', c.errors);
    line->QueueByte('f');
    Settle(8);
    uint8_t ch;
    Driver().GetChar(*port, ch);
    EXPECT_EQ(ch, 'e');
    EXPECT_EQ(GetCommStatus(), c.status);
    Driver().GetChar(*port, ch);
    EXPECT_EQ(ch, 'f');
    EXPECT_EQ(GetCommStatus(), Status::Success);
    // Each round opens afresh, so the port has to be closed here; TearDown would see only the last
    // one.
    Driver().ClosePort(port);
  }
}

TEST_F(UartDriverTest, OverrunInTheUartIsReportedWithTheNextByte) {
  SetFifo(0x3F8, true, 8);  // as the door leaves a 16550A
  port = Open();
  {
    // With interrupts off the handler cannot empty the FIFO between bytes, so the twenty arrive
    // against a depth of sixteen. The previous interrupt state is put back rather than simply
    // switched on.
    const bool was = pc::DisableInterrupts();
    for (int i = 0; i < 20; ++i) uart->Receive(static_cast<uint8_t>('a' + i), 0);
    pc::RestoreInterrupts(was);
  }
  Settle();
  uint8_t ch;
  Driver().GetChar(*port, ch);
  EXPECT_EQ(ch, 'a');
  // The UART's overrun flag belongs to no particular place in the FIFO. It is therefore reported
  // with 'a', the first byte read, although the lost bytes came after the sixteenth.
  EXPECT_EQ(GetCommStatus(), Status::Overrun);
  int more = 0;
  while (Driver().CharReady(*port)) {
    Driver().GetChar(*port, ch);
    EXPECT_EQ(GetCommStatus(), Status::Success);
    ++more;
  }
  EXPECT_EQ(more, 15);  // the FIFO kept 16; four were lost
}

TEST_F(UartDriverTest, DoorsHardwareFlowHoldsAndReleasesTheCaller) {
  port = Open();
  // Hold the caller at 4000 waiting bytes and let it go below 500. The input ring takes 5000,
  // which leaves room for bytes already on their way.
  HardwareFlowOn(*port, 4000, 500, HardwareFlowOptions::RtsCts);
  ASSERT_EQ(GetCommStatus(), Status::Success);
  // Queues n bytes and runs the machine until the line has delivered them, so the counts below are
  // exact.
  auto feed = [&](int n) {
    line->Queue(std::string(n, 'x'));
    while (line->Queued()) Settle();
  };
  feed(4000);
  EXPECT_TRUE(line->rts);
  // State 1 is flow control on with nothing held, and 3 is the caller held. The CTS test below
  // shows 2, output held.
  EXPECT_EQ(Driver().HardwareFlowState(*port), 1);
  feed(1);  // arrives with 4000 waiting: RTS toggled, the byte still stored
  EXPECT_FALSE(line->rts);
  EXPECT_EQ(InputCount(*port), 4001);
  EXPECT_EQ(Driver().HardwareFlowState(*port), 3);
  // The count of line changes is kept so that a second change of RTS would show, even one that was
  // undone again.
  const size_t changes = line->changes.size();
  feed(1100);  // a caller that ignores RTS: 999 more fill the ring, 101 are lost
  EXPECT_EQ(line->changes.size(), changes);
  EXPECT_EQ(InputCount(*port), 5000);
  EXPECT_EQ(port->Overflows, 101);
  uint8_t ch;
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::BufferFull);
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::Success);  // reported once
  // RTS must stay down while 500 or more bytes wait. The read that takes the count from 500 to 499
  // raises it, and the loop ends there.
  while (InputCount(*port) >= 500) {
    EXPECT_FALSE(line->rts);
    Driver().GetChar(*port, ch);
  }
  EXPECT_TRUE(line->rts);
  EXPECT_EQ(Driver().HardwareFlowState(*port), 1);
}

TEST_F(UartDriverTest, FlowOptionBitsChooseTheLinesAndTheirLevels) {
  port = Open();
  struct Case {
    uint16_t options;
    uint8_t watched, expected;  // modem status lines output waits on, and their levels
    uint8_t held, released;     // modem control lines that hold the caller, and their levels
  };
  // The low four option bits choose lines: 0x01 holds the caller with DTR, 0x02 with RTS, 0x04
  // watches DSR (0x20) and 0x08 watches CTS (0x10). The same bit four places higher inverts the
  // level: 0x04 waits for DSR high, 0x44 for DSR low. 0xFF therefore selects all four lines with
  // every level at 0.
  for (const Case c :
       {Case{0x04, 0x20, 0x20, 0, 0}, Case{0x44, 0x20, 0, 0, 0}, Case{0x08, 0x10, 0x10, 0, 0},
        Case{0x88, 0x10, 0, 0, 0}, Case{0x01, 0, 0, 0x01, 0x01}, Case{0x11, 0, 0, 0x01, 0},
        Case{0x02, 0, 0, 0x02, 0x02}, Case{0x22, 0, 0, 0x02, 0}, Case{10, 0x10, 0x10, 0x02, 0x02},
        Case{0xFF, 0x30, 0, 0x03, 0}}) {
    // The port stays open across the cases, so each call has to replace the masks of the one
    // before and not add to them.
    Driver().SetHardwareFlow(*port, true, 4000, 500, c.options);
    ASSERT_EQ(GetCommStatus(), Status::Success) << c.options;
    EXPECT_EQ(port->HardTxWatched, c.watched) << c.options;
    EXPECT_EQ(port->HardTxExpected, c.expected) << c.options;
    EXPECT_EQ(port->HardRxLines, c.held) << c.options;
    EXPECT_EQ(port->HardRxReleased, c.released) << c.options;
  }
}

TEST_F(UartDriverTest, OutputWaitsForCtsAndGoesOnWhenItRises) {
  port = Open();
  HardwareFlowOn(*port, 4000, 500, HardwareFlowOptions::RtsCts);
  line->lines = pc::uart::Msr::Dsr | pc::uart::Msr::Dcd;  // CTS down
  // Gives the driver time to notice that CTS fell before anything is written.
  Settle();
  for (char c : std::string("held")) Driver().PutChar(*port, static_cast<uint8_t>(c));
  Settle();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Driver().HardwareFlowState(*port), 2);
  // No driver call follows this, so the rise of CTS must itself restart the output through the
  // interrupt handler.
  line->lines |= pc::uart::Msr::Cts;
  Settle(8);
  EXPECT_EQ(Sent(), "held");
  EXPECT_EQ(port->OutCount, 0);
}

TEST_F(UartDriverTest, SoftwareFlowObeysAndSendsXonXoff) {
  port = Open(100, 100);
  // The ring holds 100; XOFF is sent at 50 waiting bytes and XON below 20. Option 3 works both
  // ways, sending the characters and obeying them.
  Driver().SetSoftwareFlow(*port, true, 50, 20, 3);
  // The literal is split because a hex escape takes every hex digit that follows: "\x13b" would be
  // read as one character.
  line->Queue(
      "a\x13"
      "b");  // XOFF from the other side
  Settle(8);
  // Only 'a' and 'b' are counted; the XOFF was acted on and not stored.
  EXPECT_EQ(InputCount(*port), 2);
  EXPECT_EQ(Driver().SoftwareFlowState(*port), 2);
  Driver().PutChar(*port, 'z');
  Settle();
  EXPECT_EQ(Sent(), "");
  line->Queue("\x11");  // XON
  Settle(8);
  EXPECT_EQ(Sent(), "z");
  // Two bytes already wait, so these bring the ring to 62, past the full level of 50 but well
  // short of 100.
  line->Queue(std::string(60, 'q'));
  Settle(40);                  // sixty character times
  EXPECT_EQ(Sent(), "z\x13");  // XOFF once, at the full level
  EXPECT_EQ(Driver().SoftwareFlowState(*port), 3);
  uint8_t ch;
  while (InputCount(*port) >= 20) Driver().GetChar(*port, ch);
  // The read that brought the count from 20 to 19 sent the XON.
  EXPECT_EQ(Sent(), "z\x13\x11");

  Driver().SetSoftwareFlow(*port, true, 50, 20, 1);  // send only: XON/XOFF are data
  // Empties the input ring only. It still held 19 bytes, which would spoil the count of 2 below.
  Driver().FlushBuffers(*port, true, false);
  line->Queue("\x11\x13");
  Settle(8);
  EXPECT_EQ(InputCount(*port), 2);
}

TEST_F(UartDriverTest, FlowLevelsAndOptionsAreChecked) {
  port = Open(1000, 1000);
  struct Case {
    uint16_t full, resume, options, status;
  };
  // Both rings hold 1000. In order: a full level beyond the ring, a resume level of 9, which is
  // too low, a resume level above the full one, and no option at all. The last case passes with
  // levels 5 and 2 because option 8 only watches CTS and never holds the caller, so the levels do
  // not matter.
  for (const Case c :
       {Case{4000, 500, 10, Status::BadFlowLevel}, Case{500, 9, 2, Status::BadFlowLevel},
        Case{500, 600, 1, Status::BadFlowLevel}, Case{500, 100, 0, Status::BadArgument},
        Case{5, 2, 8, Status::Success}}) {
    Driver().SetHardwareFlow(*port, true, c.full, c.resume, c.options);
    EXPECT_EQ(GetCommStatus(), c.status) << c.full << "/" << c.resume << "/" << c.options;
  }
  Driver().SetSoftwareFlow(*port, true, 2000, 10, 1);
  EXPECT_EQ(GetCommStatus(), Status::BadFlowLevel);
  // A refused call leaves software flow off.
  EXPECT_EQ(port->SoftFlowOptions, 0);
}

TEST_F(UartDriverTest, SetFlowCharsIgnoresEqualCharacters) {
  port = Open(100, 100);
  // With one character for both meanings, stop and go could not be told apart, so the call changes
  // nothing and the usual 17 and 19 stay.
  Driver().SetFlowChars(*port, 'A', 'A', false);
  EXPECT_EQ(port->XonChar, 17);
  EXPECT_EQ(port->XoffChar, 19);
  Driver().SetFlowChars(*port, 'A', 'B', false);
  EXPECT_EQ(port->XonChar, 'A');
  EXPECT_EQ(port->XoffChar, 'B');
}

TEST_F(UartDriverTest, OutputRingOverflowIsRefused) {
  port = Open(10, 10);
  // CTS is down, so bytes stay in the ring. Otherwise they would leave for the UART and ten would
  // not fill it.
  line->lines = pc::uart::Msr::Dsr | pc::uart::Msr::Dcd;
  HardwareFlowOn(*port, 10, 10, HardwareFlowOptions::WatchCts);
  Settle();
  for (int i = 0; i < 10; ++i) Driver().PutChar(*port, 'x');
  EXPECT_EQ(GetCommStatus(), Status::Success);
  // Ten bytes fill the ring of ten: the last was still accepted, but there is no room for the
  // next.
  EXPECT_FALSE(Driver().TransmitReady(*port));
  Driver().PutChar(*port, 'y');
  EXPECT_EQ(GetCommStatus(), Status::BufferFull);
}

TEST_F(UartDriverTest, DetectionNamesEachTypeAndLeavesTheFifosAsFound) {
  struct Case {
    const char* option;
    uint8_t kind;
  };
  for (const Case c : {Case{"8250b", UartKind::U8250B}, Case{"16450", UartKind::U16450},
                       Case{"16550", UartKind::U16550}, Case{"16550a", UartKind::U16550A}}) {
    SCOPED_TRACE(c.option);
    // The UART type is fixed when the machine starts, so each case starts a new one.
    Start(pc::MachineConfig::ForTests(), std::string("idle,uart=") + c.option);
    EXPECT_EQ(DetectUart(0x3F8, true), c.kind);
    // The top two bits read here show a working FIFO. Telling the 16550 types apart means
    // switching it on for a moment, and it must be off again afterwards.
    EXPECT_EQ(pc::PortIn(0x3FA) & 0xC0, 0);  // still off
  }
  EXPECT_EQ(DetectUart(0x2F8, true), UartKind::None);  // COM2 is none in tests
  SetFifo(0x3F8, true, 8);
  EXPECT_TRUE(FifoEnabled(0x3F8));
  EXPECT_EQ(DetectUart(0x3F8, false), UartKind::U16550A);
  EXPECT_TRUE(FifoEnabled(0x3F8));  // on before: left on
  EXPECT_EQ(UartTypeName(UartKind::U16450).Str(), "8250A/16450");
}

TEST_F(UartDriverTest, SuspendAndResumePutTheVectorAndTheMaskBack) {
  // Vector and mask are noted before the open, since the open replaces one and changes the other.
  const pc::FarPtr boardVector = pc::GetIntVec(0x0C);
  const uint8_t boardMask = pc::PortIn(0x21);
  port = Open();
  UartSavedState shell;
  // The state is saved before the suspend alters the modem control register, and restored before
  // the resume.
  Driver().SavePortState(*port, shell);
  Driver().SuspendPort(*port, true);
  EXPECT_EQ(pc::GetIntVec(0x0C), boardVector);
  EXPECT_EQ(pc::PortIn(0x21), boardMask | 0x10);
  // On a PC, OUT2 connects the UART's interrupt output to the bus. Dropping it silences the port
  // while DTR and RTS stay up.
  EXPECT_EQ(uart->ModemControl() & pc::uart::Mcr::Out2, 0);
  EXPECT_TRUE(line->dtr && line->rts);  // the caller stays
  Driver().RestorePortState(*port, shell);
  Driver().ResumePort(*port, true);
  EXPECT_EQ(pc::GetIntVec(0x0C), UartDriver().entries[port->InterruptSlot]);
  EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0);
  // A byte that gets as far as the ring proves that vector, mask and OUT2 all work together again.
  line->Queue("k");
  Settle(8);
  EXPECT_TRUE(Driver().CharReady(*port));
}

TEST_F(UartDriverTest, ClosingWithTheDoorsOptionsKeepsDtrAndDefaultsDropIt) {
  const pc::FarPtr boardVector = pc::GetIntVec(0x0C);
  port = Open();
  // Without this option the close leaves DTR, RTS and OUT2 on; the second half closes with the
  // defaults and finds the register at 0.
  ClearPortOptions(*port, PortOptions::DropOnClose);
  EXPECT_EQ(port->Options, 0x0057);
  Driver().ClosePort(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_TRUE(line->dtr && line->rts);
  EXPECT_EQ(uart->ModemControl(), pc::uart::Mcr::Dtr | pc::uart::Mcr::Rts | pc::uart::Mcr::Out2);
  EXPECT_EQ(pc::GetIntVec(0x0C), boardVector);

  port = Open();
  Driver().ClosePort(port);
  EXPECT_FALSE(line->dtr || line->rts);
  EXPECT_EQ(uart->ModemControl(), 0);
  EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
}

TEST_F(UartDriverTest, SetLineProgramsTheDivisorAndFormat) {
  port = Open();
  struct Case {
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    uint16_t status, divisor;
    uint8_t lcr;
  };
  // The cases build on each other. 115200 / 2400 gives 48, and 0x1A is seven bits with even
  // parity. Baud 0 keeps the divisor of 1 and sets only the format. The two refused speeds must
  // leave both registers as the case before left them.
  for (const Case c :
       {Case{2400, Parity::Even, 7, 1, 0, 48, 0x1A}, Case{115200, Parity::None, 8, 2, 0, 1, 0x07},
        Case{0, Parity::Mark, 5, 1, 0, 1, 0x28},
        Case{9, Parity::None, 8, 1, Status::BadBaud, 1, 0x28},
        Case{115201, Parity::None, 8, 1, Status::BadBaud, 1, 0x28}}) {
    SCOPED_TRACE(c.baud);
    Driver().SetLine(*port, c.baud, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(GetCommStatus(), c.status);
    EXPECT_EQ(uart->Divisor(), c.divisor);
    EXPECT_EQ(uart->LineControl(), c.lcr);
  }
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  Driver().GetLine(*port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, 115200);
  EXPECT_EQ(parity, Parity::Mark);
  EXPECT_EQ(dataBits, 5);
  // Bit 0x80 turns the data register into the low byte of the divisor. The high byte is already 0,
  // so the whole divisor becomes 0 before 0x03 switches back to normal access.
  uart->Write(pc::uart::Reg::Lcr, 0x80);
  uart->Write(pc::uart::Reg::Data, 0);
  uart->Write(pc::uart::Reg::Lcr, 0x03);
  Driver().GetLine(*port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, 115200);  // divisor 0
}

TEST_F(UartDriverTest, OpenPortWithSettingsAndItsUndoOnABadSpeed) {
  const pc::FarPtr boardVector = pc::GetIntVec(0x0C);
  // The speed is refused, and the whole open is undone with it: null pointer, old vector, full
  // heap.
  Driver().OpenPort(port, 0, 99999999, Parity::None, 8, 1, 100, 100, 0x77);
  EXPECT_EQ(GetCommStatus(), Status::BadBaud);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(pc::GetIntVec(0x0C), boardVector);
  EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
  // 0x37 is 0x77 without the 0x40 bit, and with it DTR and RTS end up low. The divisor is 115200 /
  // 9600 = 12.
  Driver().OpenPort(port, 0, 9600, Parity::Odd, 7, 1, 100, 100, 0x37);  // lines lowered
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(uart->Divisor(), 12);
  EXPECT_FALSE(line->dtr || line->rts);
}

TEST_F(UartDriverTest, AddressTableAndTheRuleForComThreeAndFour) {
  struct Case {
    uint8_t com;
    uint16_t base;
    uint8_t irq, vector;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  };
  // A 0 means not given: the base keeps its table value, and IRQ and vector are derived from each
  // other. IRQ 10 gives 0x70 + 2 = 0x72, vector 0x74 gives IRQ 8 + 4 = 12, and IRQ 5 gives 8 + 5 =
  // 0x0D.
  for (const Case c : {Case{0, 0, 10, 0, 0x3F8, 10, 0x72}, Case{1, 0, 0, 0x74, 0x2F8, 12, 0x74},
                       Case{0, 0x2E8, 5, 0, 0x2E8, 5, 0x0D}}) {
    // Puts the table back to its defaults, so one case does not show through in the next.
    StartUartDriver();
    Driver().SetUartAddress(c.com, c.base, c.irq, c.vector);
    EXPECT_EQ(UartDriver().Base[c.com], c.wantBase);
    EXPECT_EQ(UartDriver().Irq[c.com], c.wantIrq);
    EXPECT_EQ(UartDriver().Vector[c.com], c.wantVector);
    EXPECT_EQ(UartDriver().ComAddressRule, AddressRule::ByMachine);
  }
  Start(pc::MachineConfig::ForTests());
  SerialPort* com3 = nullptr;
  Driver().OpenPortAsFound(com3, 2, 10, 10);  // no UART there in tests, but the rule ran
  EXPECT_EQ(UartDriver().Base[2], 0x3E8);
  EXPECT_EQ(UartDriver().Vector[2], 0x0C);
  // Setting COM3 by hand switches the rule to AsSet; the same call for COM1 or COM2 above left it
  // at ByMachine.
  Driver().SetUartAddress(2, 0x2E8, 5, 0);
  EXPECT_EQ(UartDriver().ComAddressRule, AddressRule::AsSet);
  EXPECT_EQ(UartDriver().Base[2], 0x2E8);
  EXPECT_EQ(UartDriver().Vector[2], 0x0D);
}

TEST_F(UartDriverTest, BreakGoesOutAsOneCharacterTime) {
  port = Open();
  Driver().SendBreak(*port);
  EXPECT_EQ(line->breaks, (std::vector<bool>{true, false}));
  // Without pacing the zero has left before the break begins.
  EXPECT_EQ(Sent(), std::string(1, '\0'));
  // Break is bit 0x40 of line control. It is off again and the format has survived.
  EXPECT_EQ(uart->LineControl(), 0x03);
}

TEST_F(UartDriverTest, BufferStatusAndFlushing) {
  port = Open(100, 100);
  line->Queue("abc");
  Settle(8);
  uint16_t inFree, outFree, inUsed, outUsed;
  Driver().BufferStatus(*port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(inUsed, 3);
  // Free and used add up to the ring size: 100 - 3 = 97.
  EXPECT_EQ(inFree, 97);
  EXPECT_EQ(outFree, 100);
  FlushInput(*port);
  EXPECT_FALSE(Driver().CharReady(*port));
  EXPECT_EQ(InputCount(*port), 0);
}

}  // namespace
