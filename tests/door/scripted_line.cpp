/*
 * Replaces the serial driver in tests with functions that work on one shared line object, so bytes
 * queued for the door and bytes it sends can be scripted and read back. AttachScriptedLine has to
 * run first: it resets that object, fills the driver table and makes its port the door's. Tests
 * then queue input through Line() or Backstop and check the record afterwards.
 */
#include "door/scripted_line.h"

#include "door/options.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace {
ScriptedLine line;

namespace ModemStatusBit {
constexpr uint8_t Cts = 0x10, Dsr = 0x20, Dcd = 0x80;
}
namespace ModemControlBit {
constexpr uint8_t Dtr = 0x01, Rts = 0x02;
}

bool CharReady(serial::SerialPort&) {
  ++line.charReadyCalls;
  if (line.incoming.empty()) return false;
  // The gate is asked before the delay, so a byte's delayPolls does not run down while the gate is
  // shut.
  if (line.gate && !line.gate()) return false;
  if (line.incoming.front().delayPolls > 0) {
    --line.incoming.front().delayPolls;
    return false;
  }
  return true;
}

void GetChar(serial::SerialPort&, uint8_t& ch) {
  if (line.incoming.empty()) {
    ch = 255;
    serial::SetCommStatus(serial::Status::NoCharWaiting);
    return;
  }
  const ScriptedLine::Byte b = line.incoming.front();
  line.incoming.pop_front();
  ch = b.value;
  serial::SetCommStatus(b.status);
  if (line.onTake) line.onTake(b.value);
}

void FlushBuffers(serial::SerialPort&, bool input, bool output) {
  line.flushes.emplace_back(input, output);
  if (input) line.incoming.clear();
}

bool TransmitReady(serial::SerialPort&) {
  return true;
}

void PutChar(serial::SerialPort&, uint8_t ch) {
  serial::SetCommStatus(serial::Status::Success);
  line.sent += static_cast<char>(ch);
}

void SetModemLines(serial::SerialPort& port, bool dtr, bool rts) {
  using namespace ModemControlBit;
  const bool was = port.ModemControlShadow & Dtr;
  if (dtr != was)
    line.dtrChanges.push_back({dtr, line.sent.size(), pc::TheMachine().Clk().NowUs()});
  port.ModemControlShadow = static_cast<uint8_t>((port.ModemControlShadow & ~(Dtr | Rts)) |
                                                 (dtr ? Dtr : 0) | (rts ? Rts : 0));
}

uint8_t ModemStatus(serial::SerialPort&) {
  using namespace ModemStatusBit;
  // With carrierUntilSent at 5 the carrier stands while four bytes are out (4 < 5) and is gone
  // from the fifth on.
  return Cts | Dsr | (line.sent.size() < line.carrierUntilSent ? Dcd : 0);
}
}  // namespace

ScriptedLine& Line() {
  return line;
}

void AttachScriptedLine() {
  line = ScriptedLine();
  line.port.ModemControlShadow = ModemControlBit::Dtr | ModemControlBit::Rts;
  serial::PortDriver& d = serial::Driver();
  serial::FillNotInstalled(d);
  d.CharReady = &CharReady;
  d.GetChar = &GetChar;
  d.FlushBuffers = &FlushBuffers;
  d.TransmitReady = &TransmitReady;
  d.PutChar = &PutChar;
  d.ModemStatus = &ModemStatus;
  d.SetModemLines = &SetModemLines;
  serial::SetCommStatus(serial::Status::Success);
  door::Run().port = &line.port;
  door::Options().LocalMode = false;
}

void Backstop(int64_t atUs, std::string_view bytes) {
  line.Receive(bytes);
  // The gate holds back the whole queue, including bytes that were queued before this call.
  line.gate = [atUs] { return pc::TheMachine().Clk().NowUs() >= atUs; };
}
