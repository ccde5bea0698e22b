/*
 * Checks the common serial interface over the UART driver: the table of driver operations, the
 * registry of open ports, the exit chain that closes them, the error hook and the small shared
 * helpers. The fixture boots a machine and starts the serial layer before a test body runs, so
 * Driver() is already filled in and COM1 has a scripted line. Operations report through a shared
 * status read with GetCommStatus, so two of the tests set it beforehand to keep an old value from
 * passing as a result.
 */
#include "serial/port.h"

#include "serial_fixture.h"

namespace {

using namespace serial;

class PortTest : public SerialTest {};

TEST_F(PortTest, EveryOperationBeforeAnyDriverOnlyReportsNotInstalled) {
  // Overwrites the entries that the fixture's start-up put in the table, giving the state a
  // program sees before a driver has started.
  FillNotInstalled(Driver());
  SerialPort port;
  SerialPort* ref = nullptr;
  // Kept for comparison at the end, so the test does not depend on what a new port's InCount
  // starts at.
  const uint16_t inCount = port.InCount;
  uint8_t ch = 7;
  bool dtr = true, rts = true;
  int32_t baud = 99;
  uint8_t b1 = 1, b2 = 2, b3 = 3;
  uint16_t w = 5;
  UartSavedState state;
  PortDriver& d = Driver();
  // The name goes into the failure message, as the loop makes the calls look alike. Operations
  // that return a value are checked inside their lambda for false or 0; the loop itself checks
  // only the status.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"OpenPort", [&] { d.OpenPort(ref, 0, 2400, 0, 8, 1, 100, 100, 0x77); }},
      {"OpenPortAsFound", [&] { d.OpenPortAsFound(ref, 0, 100, 100); }},
      {"ClosePort", [&] { d.ClosePort(ref); }},
      {"SetLine", [&] { d.SetLine(port, 2400, 0, 8, 1); }},
      {"GetLine", [&] { d.GetLine(port, baud, b1, b2, b3, true); }},
      {"SetModemLines", [&] { d.SetModemLines(port, true, true); }},
      {"GetModemLines", [&] { d.GetModemLines(port, dtr, rts); }},
      {"GetChar", [&] { d.GetChar(port, ch); }},
      {"PeekChar", [&] { d.PeekChar(port, ch, 1); }},
      {"PutChar", [&] { d.PutChar(port, 'x'); }},
      {"KickTransmitter", [&] { d.KickTransmitter(port); }},
      {"CharReady", [&] { EXPECT_FALSE(d.CharReady(port)); }},
      {"TransmitReady", [&] { EXPECT_FALSE(d.TransmitReady(port)); }},
      {"SendBreak", [&] { d.SendBreak(port); }},
      {"ResumePort", [&] { d.ResumePort(port, true); }},
      {"SuspendPort", [&] { d.SuspendPort(port, true); }},
      {"SavePortState", [&] { d.SavePortState(port, state); }},
      {"RestorePortState", [&] { d.RestorePortState(port, state); }},
      {"LineStatus", [&] { EXPECT_EQ(d.LineStatus(port), 0); }},
      {"ModemStatus", [&] { EXPECT_EQ(d.ModemStatus(port), 0); }},
      {"SetHardwareFlow", [&] { d.SetHardwareFlow(port, true, 100, 50, 10); }},
      {"HardwareFlowState", [&] { EXPECT_EQ(d.HardwareFlowState(port), 0); }},
      {"SetSoftwareFlow", [&] { d.SetSoftwareFlow(port, true, 100, 50, 3); }},
      {"SoftwareFlowState", [&] { EXPECT_EQ(d.SoftwareFlowState(port), 0); }},
      {"SetFlowChars", [&] { d.SetFlowChars(port, 1, 2, true); }},
      {"BufferStatus", [&] { d.BufferStatus(port, w, w, w, w); }},
      {"FlushBuffers", [&] { d.FlushBuffers(port, true, true); }},
      {"SetUartAddress", [&] { d.SetUartAddress(0, 0x2E8, 5, 0); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Without this the status left by the previous call would satisfy the check for the next one.
    SetCommStatus(0);
    call();
    EXPECT_EQ(GetCommStatus(), Status::NotInstalled);
  }
  // The one entry left null instead of getting a stub, which is why it is not among the calls
  // above.
  EXPECT_EQ(d.ReportError, nullptr);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(ch, 7);
  EXPECT_EQ(baud, 99);
  EXPECT_EQ(port.InCount, inCount);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(UartDriver().Base[0], 0x3F8);  // SetUartAddress changed nothing
}

TEST_F(PortTest, ClosingNoPortDoesNothingAndLeavesSuccess) {
  SerialPort* none = nullptr;
  // Any status but Success will do here: it shows that ClosePort sets Success itself.
  SetCommStatus(Status::NoChar);
  Driver().ClosePort(none);
  EXPECT_EQ(GetCommStatus(), Status::Success);
  EXPECT_EQ(none, nullptr);
}

TEST_F(PortTest, ExitChainClosesOpenPortsThroughTheirOwnClose) {
  // The procedure that was in the chain before the port interface joined it; ClosePortsAtExit has
  // to put it back.
  const rtl::ExitProcedure before = Ports().previousExit;
  EXPECT_EQ(rtl::System().exitProc != &ClosePortsAtExit, true);  // the UART driver's came later
  SerialPort* port = Open(100, 100);
  ASSERT_NE(port, nullptr);
  // Read now, because closing gives the port's memory back and the slot is still needed
  // afterwards.
  const uint8_t slot = port->RegistrySlot;
  EXPECT_EQ(Ports().PortRegistry[slot], port);
  // Called directly, so the UART driver's later procedure, which heads the chain, is skipped.
  ClosePortsAtExit();
  EXPECT_EQ(Ports().PortRegistry[slot], nullptr);
  EXPECT_EQ(rtl::System().exitProc, before);
  EXPECT_EQ(rtl::MemAvail(), rtl::kHeapLimit);  // everything given back
}

TEST_F(PortTest, ExitChainRunsEveryProcedureOnceWhenTheProgramEnds) {
  static int portsClosedBefore;
  // -1 means the program never got as far as opening the port, 1 that the open failed, 0 that a
  // port was open when Halt ran.
  portsClosedBefore = -1;
  // The port is left open on purpose: Halt(3) ends the program from inside the body, and only the
  // exit chain can close it.
  const int code = rtl::RunProgram([] {
    rtl::StartSystem();  // the chain as the program's own start-up builds it
    rtl::StartHeap();
    serial::StartSerialUtilities();
    serial::StartPortInterface();
    serial::StartUartDriver();
    SerialPort* port = nullptr;
    Driver().OpenPortAsFound(port, 0, 100, 100);
    portsClosedBefore = port ? 0 : 1;
    rtl::Halt(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(portsClosedBefore, 0);
  EXPECT_EQ(Ports().PortRegistry[1], nullptr);
  // A null head shows that the chain was followed to its end.
  EXPECT_EQ(rtl::System().exitProc, nullptr);
}

TEST_F(PortTest, ReportErrorCallsAHookOtherThanTheDoNothingOne) {
  SerialPort* port = Open(100, 100);
  ASSERT_NE(port, nullptr);
  static uint16_t seen;
  static void* seenData;
  seen = 0;
  Driver().ReportError(*port, Status::BufferFull);
  EXPECT_EQ(GetCommStatus(), Status::BufferFull);
  // The default hook does nothing, so the status changes but nobody is told.
  EXPECT_EQ(seen, 0);
  int data = 0;
  port->ErrorData = &data;
  // The hook captures nothing: it reaches the test through static variables and gets ErrorData as
  // its first argument.
  port->ErrorProc = [](void* d, uint16_t& code) {
    seen = code;
    seenData = d;
  };
  Driver().ReportError(*port, Status::ParityError);
  EXPECT_EQ(seen, Status::ParityError);
  EXPECT_EQ(seenData, &data);
}

TEST_F(PortTest, SharedRoutines) {
  // Both bounds belong to the range, so 10 and 65521 are in while 9 and 65522 are out.
  EXPECT_TRUE(InRange(10, 10, 65521));
  EXPECT_TRUE(InRange(65521, 10, 65521));
  EXPECT_FALSE(InRange(9, 10, 65521));
  EXPECT_FALSE(InRange(65522, 10, 65521));
  for (const auto& [value, text] : {std::pair<uint16_t, const char*>{0, "0000"},
                                    {0x1F, "001F"},
                                    {0xABCD, "ABCD"},
                                    {65535, "FFFF"}}) {
    EXPECT_EQ(HexWord(value).Str(), text);
  }
  void* block = nullptr;
  FreeBlock(block, 10);  // none: nothing happens
  ASSERT_TRUE(AllocBlock(block, 100));
  FreeBlock(block, 100);
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(AllocBlock(block, 60000));  // more than the heap: no block, no end
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(IsPS2());  // an AT
  pc::MachineConfig ps2 = pc::MachineConfig::ForTests();
  ps2.model = pc::Model::Ps2;
  // Boots a second machine within the test, so IsPS2 must not hold on to the answer it gave for
  // the AT.
  Start(ps2);
  EXPECT_TRUE(IsPS2());
}

}  // namespace
