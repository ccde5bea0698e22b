/*
 * Tests the serial driver that works through int 14h. Most tests run it over the machine's
 * resident FOSSIL and check the effect on the scripted line, the emulated UART, the port registry
 * and the heap. Where the request itself or an unusual answer matters, the port is opened first
 * and InstallFake then takes over the vector, so later calls reach a handler that records AH and
 * AL and answers from the fields of fake. Results come back through GetCommStatus, which keeps its
 * value until something sets it, so some tests preset it to see whether a call touches it.
 */
#include <string>
#include <vector>

#include "pc/cpu.h"
#include "pc/fossil.h"
#include "pc/interrupts.h"
#include "serial/fossil.h"
#include "serial_fixture.h"

namespace {

using namespace serial;

// The FOSSIL driver installed over the resident FOSSIL of the machine, COM1
// on a scripted line.
class FossilDriverTest : public SerialTest {
 protected:
  void SetUp() override { StartWith(true); }
  void TearDown() override {
    if (port) Driver().ClosePort(port);
    SerialTest::TearDown();
  }
  // Builds the machine anew and installs the driver on it. Tests with a table call it again for
  // each case, so that no line setting or open port carries over from the one before.
  void StartWith(bool resident) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.fossil = resident;
    config.com[1] = "idle";
    Start(config);
    InstallFossilDriver();
  }
  SerialPort* OpenFossil() {
    SerialPort* p = nullptr;
    // Index 0 is COM1. The two sizes of 5000 have no effect: the record shows 65535 for both, as
    // the buffers belong to the resident driver.
    Driver().OpenPortAsFound(p, 0, 5000, 5000);
    return p;
  }
  // A stand-in driver on int 14h whose answers the test sets, recording
  // every request as AH and AL.
  struct Fake {
    // When false, AX goes back as it came, which the serial driver takes as no answer.
    bool answerSetLine = true;
    uint8_t receiveAh = 0;
    // An empty buffer is reported with one byte less than its size, the case that
    // FossilEmptyOneShort deals with.
    uint16_t inSize = 2048, inFree = 2047, outSize = 1024, outFree = 1023;
    std::vector<std::pair<uint8_t, uint8_t>> requests;
  };
  void InstallFake() {
    pc::Interrupts& ints = pc::TheMachine().Ints();
    // The handler captures this and reads fake at each call, so a test can change the answers
    // after installing it.
    ints.SetVector(0x14, ints.RegisterNative([this](pc::Regs& r) {
      fake.requests.push_back({r.Ah(), r.Al()});
      switch (r.Ah()) {
        case fossil::Fn::Init:
          r.ax = fossil::kSignature;
          break;
        case fossil::Fn::SetLine:
          if (fake.answerSetLine) r.ax = 0x6008;
          break;
        case fossil::Fn::Status:
          r.ax = 0x6188;
          break;
        case fossil::Fn::Receive:
          r.SetAl('x');
          r.SetAh(fake.receiveAh);
          break;
        case fossil::Fn::DriverInfo: {
          const uint16_t words[] = {19,           5,           0, 0, fake.inSize, fake.inFree,
                                    fake.outSize, fake.outFree};
          // Writes the eight words low byte first: inSize 2048, or 0800h, is word 4 and becomes
          // 00h at offset 8 and 08h at offset 9.
          for (uint16_t i = 0; i < 16; ++i) {
            pc::Poke(r.es, static_cast<uint16_t>(r.di + i),
                     static_cast<uint8_t>(words[i / 2] >> (i % 2 * 8)));
          }
          // Three more bytes fill the block up to the 19 that the first word and AX announce.
          for (uint16_t i = 16; i < 19; ++i) pc::Poke(r.es, static_cast<uint16_t>(r.di + i), 0x23);
          r.ax = 19;
          break;
        }
        default:
          break;
      }
    }));
  }

  SerialPort* port = nullptr;
  Fake fake;
};

TEST_F(FossilDriverTest, OpeningAsFoundTakesTheSettingsFromTheDriver) {
  port = OpenFossil();
  ASSERT_EQ(GetCommStatus(), Status::Success);
  ASSERT_NE(port, nullptr);
  // Slots up to kLastUartSlot are kept for UART ports, so the first FOSSIL port gets 9.
  EXPECT_EQ(port->RegistrySlot, 9);
  EXPECT_EQ(Ports().PortRegistry[9], port);
  EXPECT_EQ(port->Options, PortOptions::FossilDefault);
  EXPECT_EQ(port->InSize, 65535);
  EXPECT_EQ(port->OutSize, 65535);
  EXPECT_FALSE(port->BufferedTransmit);
  EXPECT_FALSE(port->BufferInspectable);
  // The caller gave no rate; this one was read from the resident driver.
  EXPECT_EQ(port->Baud, 38400);
  EXPECT_EQ(port->DataBits, 8);
  EXPECT_TRUE(line->dtr);
}

TEST_F(FossilDriverTest, OpenFailuresLeaveNothingBehind) {
  struct Case {
    bool resident;
    uint8_t com;
    uint16_t status;
  };
  // In turn: no FOSSIL at all, then COM2 and COM5 on a machine whose FOSSIL does not serve them.
  for (const Case c : {Case{false, 0, Status::NoFossil}, Case{true, 1, Status::NoFossil},
                       Case{true, 4, Status::NoFossil}}) {
    SCOPED_TRACE(testing::Message() << c.resident << " COM" << c.com + 1);
    StartWith(c.resident);
    // A non-null value shows that a failed open really sets the pointer to null.
    SerialPort* p = reinterpret_cast<SerialPort*>(1);
    Driver().OpenPortAsFound(p, c.com, 0, 0);
    EXPECT_EQ(GetCommStatus(), c.status);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
  }
  // The heap used up: no record.
  void* hog = rtl::GetMem(static_cast<uint16_t>(rtl::MaxAvail() - 16));
  SerialPort* p = nullptr;
  Driver().OpenPortAsFound(p, 0, 0, 0);
  EXPECT_EQ(GetCommStatus(), Status::NoMemory);
  EXPECT_EQ(p, nullptr);
  // Must give the size that was allocated. kHeapLimit - 16 equals it because the whole heap was
  // free at that moment.
  rtl::FreeMem(hog, static_cast<uint16_t>(rtl::kHeapLimit - 16));
}

TEST_F(FossilDriverTest, SlotsNineToThirtySixAndNoMore) {
  // Slots 9 to 36 make 28 ports. They can all be opened on COM1, so only the registry limits the
  // number.
  std::vector<SerialPort*> ports(kRegistrySlots - kLastUartSlot, nullptr);
  for (size_t i = 0; i < ports.size(); ++i) {
    Driver().OpenPortAsFound(ports[i], 0, 0, 0);
    ASSERT_NE(ports[i], nullptr);
    EXPECT_EQ(ports[i]->RegistrySlot, kLastUartSlot + 1 + i);
  }
  SerialPort* extra = nullptr;
  Driver().OpenPortAsFound(extra, 0, 0, 0);
  EXPECT_EQ(GetCommStatus(), Status::NoFreeSlot);
  EXPECT_EQ(extra, nullptr);
  // Closes through the registry and frees the records, so the pointers in ports must not be used
  // from here on.
  ClosePortsAtExit();  // each through its own close
  for (uint8_t s = 1; s <= kRegistrySlots; ++s) EXPECT_EQ(Ports().PortRegistry[s], nullptr);
  EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
}

TEST_F(FossilDriverTest, OpenPortSetsTheLineOrGivesUpTheRecord) {
  struct Case {
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    uint16_t status;
    uint16_t divisor;
    uint8_t lcr;
  };
  // The divisor is 115200 / baud, so 19200 gives 6. A rate of 2409 is near enough to 2400 to be
  // set as 48, while the record keeps 2409. In the line control value 0x1A means 7 bits, even
  // parity and one stop bit. The refused settings leave divisor 3, or 38400, and 8N1 as they were
  // found.
  for (const Case c : {Case{19200, Parity::None, 8, 1, Status::Success, 6, 0x03},
                       Case{2400, Parity::Even, 7, 1, Status::Success, 48, 0x1A},
                       Case{2409, Parity::Odd, 8, 2, Status::Success, 48, 0x0F},
                       Case{300, Parity::None, 5, 1, Status::Success, 384, 0x00},
                       Case{57600, Parity::None, 8, 1, Status::FossilBadBaud, 3, 0x03},
                       Case{9600, Parity::Mark, 8, 1, Status::FossilBadParity, 3, 0x03},
                       Case{9600, Parity::Space, 8, 1, Status::FossilBadParity, 3, 0x03}}) {
    SCOPED_TRACE(c.baud);
    StartWith(true);
    SerialPort* p = nullptr;
    Driver().OpenPort(p, 0, c.baud, c.parity, c.dataBits, c.stopBits, 0, 0, 0x0037);
    EXPECT_EQ(GetCommStatus(), c.status);
    EXPECT_EQ(uart->Divisor(), c.divisor);
    EXPECT_EQ(uart->LineControl(), c.lcr);
    if (c.status == Status::Success) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Options, 0x0037);
      EXPECT_EQ(p->Baud, c.baud);
      Driver().ClosePort(p);
    }
    // Holds for both outcomes: a refused line setting gives the record up, and ClosePort clears
    // the pointer passed to it.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Ports().PortRegistry[9], nullptr);
    EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);
  }
}

TEST_F(FossilDriverTest, SetLineSendsTheSettingsByteAndKeepsBaudZero) {
  port = OpenFossil();
  InstallFake();
  struct Case {
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    uint8_t al;
  };
  // The byte holds the rate code in bits 7-5, parity in 4-3, stop bits in 2 and data bits in 1-0.
  // 0xBA is 101 11 0 10: 2400, even, one stop bit, 7 bits. Baud 0 sends the rate of the record, so
  // 0xAD again starts with 101.
  for (const Case c : {Case{19200, Parity::None, 8, 1, 0x03}, Case{2400, Parity::Even, 7, 1, 0xBA},
                       Case{0, Parity::Odd, 6, 2, 0xAD}}) {
    fake.requests.clear();
    Driver().SetLine(*port, c.baud, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(GetCommStatus(), Status::Success);
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0], std::make_pair(fossil::Fn::SetLine, c.al));
  }
  EXPECT_EQ(port->Baud, 2400);  // baud 0 kept the last one
  EXPECT_EQ(port->DataBits, 6);
  // A driver that leaves AX as it was did not answer.
  fake.answerSetLine = false;
  Driver().SetLine(*port, 9600, Parity::None, 8, 1);
  EXPECT_EQ(GetCommStatus(), Status::FossilLineNotSet);
  // The record changes only when the driver has answered, so it still describes the last setting
  // that was accepted.
  EXPECT_EQ(port->Baud, 2400);
}

TEST_F(FossilDriverTest, GetLineFromTheDriverOrFromTheRecord) {
  port = OpenFossil();
  pc::Regs r;
  r.SetAh(fossil::Fn::SetLine);
  r.SetAl(0xBA);  // 2400 7E1 behind the driver's back
  pc::Intr(0x14, r);
  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  // With true the rate comes from the driver, but parity, data bits and stop bits still come from
  // the record, so 7E1 is not seen. With false the rate is the record's as well.
  Driver().GetLine(*port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, 2400);
  EXPECT_EQ(parity, Parity::None);  // only the rate is asked
  EXPECT_EQ(dataBits, 8);
  EXPECT_EQ(stopBits, 1);
  Driver().GetLine(*port, baud, parity, dataBits, stopBits, false);
  EXPECT_EQ(baud, 38400);
  for (uint8_t code = 0; code < 8; ++code) {
    uint8_t back;
    // Each of the eight codes must survive the trip to a rate and back.
    ASSERT_TRUE(FossilRateCode(FossilRateBaud(code), back));
    EXPECT_EQ(back, code);
  }
}

TEST_F(FossilDriverTest, BytesComeThroughTheDriverWithoutReadAhead) {
  port = OpenFossil();
  uint8_t ch = 7;
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::NoChar);  // not 2922 as the UART driver leaves
  // With no byte waiting the caller's variable is left alone, whereas the refused peek further
  // down sets it to 255.
  EXPECT_EQ(ch, 7);
  Driver().PeekChar(*port, ch, 1);
  EXPECT_EQ(GetCommStatus(), Status::NoChar);
  line->Queue("ok");
  Settle();
  EXPECT_TRUE(Driver().CharReady(*port));
  // FOSSIL can show just the next byte, so position 2 is refused even though two bytes are
  // waiting.
  Driver().PeekChar(*port, ch, 2);
  EXPECT_EQ(GetCommStatus(), Status::BadArgument);
  EXPECT_EQ(ch, 255);
  Driver().PeekChar(*port, ch, 1);
  EXPECT_EQ(ch, 'o');
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  EXPECT_EQ(ch, 'o');
  Driver().GetChar(*port, ch);
  EXPECT_EQ(ch, 'k');
  EXPECT_FALSE(Driver().CharReady(*port));
}

TEST_F(FossilDriverTest, AReceiveErrorAnswerGivesNoByte) {
  port = OpenFossil();
  InstallFake();
  // 07h and 03h differ only in bit 2. The first gives no byte and 255, the second delivers the
  // 'x', so a non-zero AH alone is not an error.
  fake.receiveAh = 0x07;
  uint8_t ch = 0;
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::TimedOut);
  EXPECT_EQ(ch, 255);
  fake.receiveAh = 0x03;
  Driver().GetChar(*port, ch);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  EXPECT_EQ(ch, 'x');
}

TEST_F(FossilDriverTest, PutCharWaitsOrIsRefusedWhenTheDriversBufferIsFull) {
  port = OpenFossil();
  Driver().PutChar(*port, 'w');  // option 2000h: transmit with wait
  Settle();
  EXPECT_EQ(Sent(), "w");
  EXPECT_TRUE(Driver().TransmitReady(*port));
  // With the wait option on, PutChar would wait for room that cannot come while CTS is low.
  ClearPortOptions(*port, PortOptions::FossilTransmitWait);
  Driver().SetHardwareFlow(*port, true, 4000, 500, HardwareFlowOptions::RtsCts);
  line->lines = pc::uart::Msr::Dsr | pc::uart::Msr::Dcd;  // CTS low: the driver holds its output
  Settle();
  int accepted = 0;
  // The count goes up after the status check, so the refused byte is not in it and the total
  // equals the size of the driver's buffer.
  for (;; ++accepted) {
    Driver().PutChar(*port, 'n');
    if (GetCommStatus() != Status::Success) break;
  }
  EXPECT_EQ(GetCommStatus(), Status::BufferFull);
  EXPECT_EQ(accepted, pc::Fossil::kOutSize);
  EXPECT_FALSE(Driver().TransmitReady(*port));
}

TEST_F(FossilDriverTest, OperationsTheDriverCannotDo) {
  port = OpenFossil();
  // Static because a lambda without captures, as used for ErrorProc, can reach only such a
  // variable. It is set to zero separately so that a repeated run starts from 0.
  static int reports;
  reports = 0;
  port->ErrorProc = [](void*, uint16_t&) { ++reports; };
  bool dtr = false, rts = false;
  Driver().GetModemLines(*port, dtr, rts);
  EXPECT_EQ(GetCommStatus(), Status::NotWithFossil);
  // Both started false, so the call sets them to true even though it reports failure.
  EXPECT_TRUE(dtr && rts);
  for (auto op : {+[](SerialPort& p) { Driver().SendBreak(p); },
                  +[](SerialPort& p) { Driver().SetFlowChars(p, 1, 2, true); }}) {
    SetCommStatus(0);
    op(*port);
    EXPECT_EQ(GetCommStatus(), Status::NotWithFossil);
  }
  // One report from GetModemLines and one from each operation in the loop.
  EXPECT_EQ(reports, 3);
  // Takes no port, so there is no ErrorProc to call and the status is the only sign.
  Driver().SetUartAddress(0, 0x3F8, 4, 0x0C);
  EXPECT_EQ(GetCommStatus(), Status::NotWithFossil);
  EXPECT_EQ(reports, 3);  // stored, not reported
  EXPECT_TRUE(line->breaks.empty());
}

TEST_F(FossilDriverTest, DtrGoesThroughTheDriverAndRtsIsOnlyRecorded) {
  port = OpenFossil();
  // An arbitrary value that must still be there at the end, as SetModemLines does not touch the
  // status.
  SetCommStatus(1234);
  Driver().SetModemLines(*port, false, true);
  EXPECT_FALSE(line->dtr);
  EXPECT_TRUE(line->rts);
  // Bit 0 is DTR and bit 1 is RTS. The shadow follows the request even where the line does not, as
  // the second call shows for RTS.
  EXPECT_EQ(port->ModemControlShadow & 0x03, 0x02);
  Driver().SetModemLines(*port, true, false);
  EXPECT_TRUE(line->dtr);
  EXPECT_TRUE(line->rts);  // the driver keeps RTS
  EXPECT_EQ(port->ModemControlShadow & 0x03, 0x01);
  EXPECT_EQ(GetCommStatus(), 1234);
}

TEST_F(FossilDriverTest, FlowControlRequestsCarryHardwareAndSoftwareBitsTogether) {
  port = OpenFossil();
  InstallFake();
  struct Step {
    bool hardware;  // which call
    bool enable;
    uint16_t options;
    uint8_t al;  // the mode sent; 0xFF: no request
    uint16_t status;
    uint8_t hardState, softState;
  };
  // The steps build on each other, so their order matters. Hardware flow sends 02h, software flow
  // adds 01h, and option 3 adds 08h, giving 0Bh. Turning hardware off leaves 01h. The refused step
  // sends nothing and leaves both states as the step before it set them.
  for (const Step s : {Step{true, true, 10, 0x02, Status::Success, 1, 0},
                       Step{false, true, 3, 0x0B, Status::Success, 1, 1},
                       Step{false, true, 2, 0x03, Status::Success, 1, 1},
                       Step{true, false, 0, 0x01, Status::Success, 0, 1},
                       Step{true, true, 2, 0xFF, Status::FossilNeedsRtsCts, 0, 1},
                       Step{false, false, 0, 0x00, Status::Success, 0, 0}}) {
    fake.requests.clear();
    if (s.hardware) {
      Driver().SetHardwareFlow(*port, s.enable, 1, 1, s.options);
    } else {
      Driver().SetSoftwareFlow(*port, s.enable, 1, 1, s.options);
    }
    EXPECT_EQ(GetCommStatus(), s.status);
    if (s.al == 0xFF) {
      EXPECT_TRUE(fake.requests.empty());
    } else {
      ASSERT_EQ(fake.requests.size(), 1u);
      EXPECT_EQ(fake.requests[0], std::make_pair(fossil::Fn::FlowControl, s.al));
    }
    EXPECT_EQ(Driver().HardwareFlowState(*port), s.hardState);
    EXPECT_EQ(Driver().SoftwareFlowState(*port), s.softState);
  }
}

TEST_F(FossilDriverTest, BufferStatusFromTheDriverInformation) {
  port = OpenFossil();
  InstallFake();
  struct Case {
    uint16_t options;
    uint16_t outSize, outFreeBytes;
    uint16_t outFree, outUsed;
  };
  constexpr uint16_t Exact = PortOptions::FossilExactOutFree;
  constexpr uint16_t Short = PortOptions::FossilEmptyOneShort;
  // Used is size minus free, so 932 free of 1024 gives 92; with the Short option, one byte used
  // counts as none. Without Exact the free count is only 65535 or 0, changing between 932 and 931.
  // With Exact it is the real number, raised to 1024 when Short takes the buffer as empty. A size
  // of 0 gives 0 for both.
  for (const Case c :
       {Case{Short, 1024, 932, 65535, 92}, Case{Short, 1024, 931, 0, 93},
        Case{Short, 1024, 1023, 65535, 0}, Case{Exact | Short, 1024, 1023, 1024, 0},
        Case{Exact | Short, 1024, 500, 500, 524}, Case{Exact, 1024, 1023, 1023, 1},
        Case{0, 1024, 1023, 65535, 1}, Case{Short, 0, 0, 0, 0}, Case{Exact, 0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.outFreeBytes << "/" << c.outSize);
    port->Options = c.options;
    fake.outSize = c.outSize;
    fake.outFree = c.outFreeBytes;
    fake.inFree = 2000;
    uint16_t inFree, outFree, inUsed, outUsed;
    Driver().BufferStatus(*port, inFree, outFree, inUsed, outUsed);
    EXPECT_EQ(inFree, 2000);
    // 2048 - 2000; the output options have no part in the input counts.
    EXPECT_EQ(inUsed, 48);
    EXPECT_EQ(outFree, c.outFree);
    EXPECT_EQ(outUsed, c.outUsed);
  }
}

TEST_F(FossilDriverTest, FlushEmptiesTheDriversBuffersAndLeavesTheStatus) {
  port = OpenFossil();
  // Hardware flow with CTS low keeps the 'h' in the driver's buffer, so that there is output to
  // flush.
  Driver().SetHardwareFlow(*port, true, 4000, 500, HardwareFlowOptions::RtsCts);
  line->lines = pc::uart::Msr::Dsr | pc::uart::Msr::Dcd;
  line->Queue("stale");
  Settle();
  Driver().PutChar(*port, 'h');
  SetCommStatus(77);
  Driver().FlushBuffers(*port, true, false);
  EXPECT_FALSE(Driver().CharReady(*port));
  Driver().FlushBuffers(*port, false, true);
  EXPECT_EQ(GetCommStatus(), 77);
  // With CTS back a byte still in the buffer would now go out, so an empty result shows that the
  // flush removed it.
  line->lines |= pc::uart::Msr::Cts;
  Settle();
  EXPECT_EQ(Sent(), "");
}

TEST_F(FossilDriverTest, ClosingLeavesTheDriverAndDtrAsTheyAre) {
  port = OpenFossil();
  // 0Ch is the vector of IRQ 4, the usual one for COM1. The resident driver owns it, so closing
  // the port must not change it.
  const pc::FarPtr irqVector = pc::GetIntVec(0x0C);
  Driver().ClosePort(port);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(Ports().PortRegistry[9], nullptr);
  EXPECT_TRUE(line->dtr);
  EXPECT_EQ(pc::GetIntVec(0x0C), irqVector);  // still the resident driver's
  // The pointer is null by now; closing it again does nothing and still reports success.
  Driver().ClosePort(port);
  EXPECT_EQ(GetCommStatus(), Status::Success);
}

}  // namespace
