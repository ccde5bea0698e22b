// The port I/O routines on a UART port and on a FOSSIL port: the same calls,
// and where the two drivers answer differently.
#include <string>

#include "serial/fossil.h"
#include "serial_fixture.h"

namespace {

using namespace serial;

// The bool parameter chooses the driver, true for FOSSIL and false for UART, so each test body
// runs once on either.
class DriversCompared : public SerialTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.fossil = Fossil();
    Start(config);
    // The driver has to be installed before Open, which goes through whichever driver is current.
    if (Fossil()) InstallFossilDriver();
    port = Open();
    ASSERT_NE(port, nullptr);
  }
  void TearDown() override {
    if (port) Driver().ClosePort(port);
    SerialTest::TearDown();
  }
  bool Fossil() const { return GetParam(); }
  static TerminatorSet Set(uint8_t b) {
    TerminatorSet set{};
    AddToSet(set, b);
    return set;
  }
  void Arrive(const std::string& bytes) {
    line->Queue(bytes);
    Settle(8);
  }
  // CTS low with hardware flow on: the output is held.
  void HoldOutput() {
    // Flow control goes on first, then the line state is replaced by one without CTS, so bytes put
    // afterwards stay unsent.
    HardwareFlowOn(*port, 4000, 500, HardwareFlowOptions::RtsCts);
    line->lines = pc::uart::Msr::Dsr | pc::uart::Msr::Dcd;
    Settle();
  }

  SerialPort* port = nullptr;
};

TEST_P(DriversCompared, StringsTerminatorsAndWaitsWorkOnBoth) {
  Arrive("xxOK");
  EXPECT_EQ(InputCount(*port), 4);
  // The wait consumes the leading "xx" along with "OK"; otherwise the string read next would not
  // be just "line\r".
  WaitForString(*port, rtl::PString("OK"), 5);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  Arrive("line\r");
  rtl::PString s;
  ReadStringWait(*port, s, 0, Set('\r'), 5);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  EXPECT_EQ(s.Str(), "line\r");
  uint8_t b;
  GetCharWait(*port, b, 2);
  EXPECT_EQ(GetCommStatus(), Status::TimedOut);
  EXPECT_EQ(b, 255);
}

TEST_P(DriversCompared, AnIncompleteStringIsLeftOnlyWhereTheInputCanBeReadAhead) {
  // Without partial reads the UART driver looks through its ring for the CR, finds none and leaves
  // both bytes. FOSSIL input can only be examined by taking it, so there "AB" is already out of
  // the driver and is handed over as incomplete.
  ClearPortOptions(*port, PortOptions::PartialRead);
  Arrive("AB");
  rtl::PString s;
  ReadString(*port, s, 0, Set('\r'));
  if (Fossil()) {
    EXPECT_EQ(GetCommStatus(), Status::StringIncomplete);
    EXPECT_EQ(s.Str(), "AB");
    EXPECT_EQ(InputCount(*port), 0);
  } else {
    EXPECT_EQ(GetCommStatus(), Status::NoChar);
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(InputCount(*port), 2);
  }
  // Clears the earlier failure so that the status checked next comes from StringWaiting.
  SetCommStatus(0);
  const bool waiting = StringWaiting(*port, 0, Set('\r'));
  if (Fossil()) {
    EXPECT_EQ(GetCommStatus(), Status::NotInspectable);
  } else {
    EXPECT_FALSE(waiting);
  }
}

TEST_P(DriversCompared, ReadAheadReachesPastTheNextByteOnlyOnTheUart) {
  Arrive("xy");
  uint8_t b = 0;
  // The position counts from 1, so 2 asks for 'y'. Peeking removes nothing, and 'x' is still first
  // afterwards.
  PeekCharWait(*port, b, 2, 3);
  EXPECT_EQ(GetCommStatus(), Fossil() ? Status::BadArgument : Status::Success);
  EXPECT_EQ(b, Fossil() ? 255 : 'y');
  PeekCharWait(*port, b, 1, 3);
  EXPECT_EQ(b, 'x');
}

TEST_P(DriversCompared, DrainOutputWaitsOnlyForTheUartsOwnRing) {
  HoldOutput();
  for (char c : std::string("held")) Driver().PutChar(*port, static_cast<uint8_t>(c));
  // FOSSIL takes the four bytes into its own buffer at once, so OutCount is 0 and the drain
  // succeeds though nothing has been sent. On the UART they wait in the port's ring until the time
  // runs out.
  DrainOutput(*port, 3);
  EXPECT_EQ(GetCommStatus(), Fossil() ? Status::Success : Status::TimedOut);
  EXPECT_EQ(port->OutCount, Fossil() ? 0 : 4);
  line->lines |= pc::uart::Msr::Cts;
  Settle(8);
  EXPECT_EQ(Sent(), "held");
}

TEST_P(DriversCompared, FlowStatesTellHoldingOnTheUartOnly) {
  HoldOutput();
  Driver().PutChar(*port, 'h');
  Settle();
  // 1 means flow control is on, 2 that it is also holding output; FOSSIL reports just the 1.
  EXPECT_EQ(Driver().HardwareFlowState(*port), Fossil() ? 1 : 2);
  Driver().SetSoftwareFlow(*port, true, 4000, 500, 3);
  EXPECT_EQ(Driver().SoftwareFlowState(*port), 1);
}

TEST_P(DriversCompared, CarrierAndModemLinesFollowTheLine) {
  EXPECT_TRUE(CarrierDetect(*port));
  // DCD is left out of the new line state, which is what drops the carrier.
  line->lines = pc::uart::Msr::Cts | pc::uart::Msr::Dsr;
  Settle();
  EXPECT_FALSE(CarrierDetect(*port));
  SetDTR(*port, false);
  EXPECT_FALSE(line->dtr);
  SetDTR(*port, true);
  EXPECT_TRUE(line->dtr);
  FlushInput(*port);
  EXPECT_EQ(InputCount(*port), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriversCompared, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Fossil" : "Uart"; });

}  // namespace
