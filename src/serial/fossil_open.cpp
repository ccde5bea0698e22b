// The FOSSIL driver's register block, codes, installation, opening, closing
// and line settings.
#include <iterator>
#include <new>
#include <span>

#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"
#include "serial/fossil.h"
#include "serial/util.h"

namespace serial {

namespace {

FossilDriverState state;

// FOSSIL ports take the registry slots above the UART ones. Slot 0 is never handed out, so 0 can
// stand for "not registered".
constexpr uint8_t kFirstSlot = kLastUartSlot + 1;
constexpr uint16_t kDriverBufferSize = 65535;  // the buffers are the resident driver's
constexpr uint8_t kComMask = 7;                // the line-settings request takes COM1..COM8

}  // namespace

FossilDriverState& FossilDriver() {
  return state;
}

// The answer lands in the same block the request was loaded into, so callers holding a reference
// to state.Regs read it there. Registers a caller does not load keep what the previous request
// left.
void FossilCall() {
  pc::Intr(pc::kSerialInt, state.Regs);
}

bool FossilRateCode(int32_t baud, uint8_t& code) {
  for (size_t c = 0; c < std::size(fossil::kRates); ++c) {
    // Dividing both sides by 10 forgives a difference in the last digit: 9600 and 9605 both
    // compare as 960. The index of the matching entry is the code.
    if (static_cast<int32_t>(fossil::kRates[c] / 10) == baud / 10) {
      code = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

// A code beyond the table gives 0, not a rate.
int32_t FossilRateBaud(uint8_t code) {
  return code < std::size(fossil::kRates) ? static_cast<int32_t>(fossil::kRates[code]) : 0;
}

bool FossilParityCode(uint8_t parity, uint8_t& code) {
  switch (parity) {
    case Parity::None:
      code = 0;
      return true;
    case Parity::Odd:
      code = 1;
      return true;
    case Parity::Even:
      code = 3;
      return true;
    default:
      return false;
  }
}

void StartFossilDriver() {
  state = FossilDriverState();
  InstallFossilDriver();
}

void InstallFossilDriver() {
  Driver() = DriverOf<FossilOperations>();
}

namespace {
// The reference may be the registry slot itself (ClosePortsAtExit).
void Release(SerialPort*& port) {
  // The pointer is copied first because clearing the reference may clear the only other copy. The
  // slot has to be read before the destructor runs, and the memory goes back last.
  SerialPort* p = port;
  port = nullptr;
  if (p->RegistrySlot) Ports().PortRegistry[p->RegistrySlot] = nullptr;
  p->~SerialPort();
  void* block = p;
  FreeBlock(block, sizeof(SerialPort));
}
}  // namespace

// Port stays null on every failure, which is how OpenPort recognises one. The driver is asked
// first, so that without its signature in AX no memory is taken.
void FossilOperations::OpenPortAsFound(SerialPort*& port, uint8_t comNumber, uint16_t, uint16_t) {
  SetCommStatus(Status::Success);
  port = nullptr;
  pc::Regs& r = state.Regs;
  r.SetAh(fossil::Fn::Init);
  r.bx = 0;
  r.dx = comNumber;
  FossilCall();
  if (r.ax != fossil::kSignature) {
    SetCommStatus(Status::NoFossil);
    return;
  }
  void* record = nullptr;
  if (!AllocBlock(record, sizeof(SerialPort))) {
    SetCommStatus(Status::NoMemory);
    return;
  }
  // The record is built in place in the raw block, which is why Release calls the destructor by
  // hand before freeing it.
  SerialPort* p = new (record) SerialPort();
  const uint8_t slot = FreeRegistrySlot(kFirstSlot, kRegistrySlots);
  if (!slot) {
    Release(p);
    SetCommStatus(Status::NoFreeSlot);
    return;
  }
  p->ComNumber = comNumber;
  p->Options = PortOptions::FossilDefault;
  p->InSize = p->OutSize = kDriverBufferSize;
  p->BufferedTransmit = false;
  p->BufferInspectable = false;
  p->TransmitterIdle = true;
  p->RegistrySlot = slot;
  p->CloseProc = &FossilOperations::ClosePort;
  p->ErrorProc = &IgnoreError;
  p->AbortCheck = &NeverAbort;
  Ports().PortRegistry[slot] = p;
  // Fills the record's own cached settings through the references. ComNumber must be set by now,
  // since the information request is addressed with it.
  FossilOperations::GetLine(*p, p->Baud, p->Parity, p->DataBits, p->StopBits, true);
  port = p;
}

void FossilOperations::OpenPort(SerialPort*& port, uint8_t comNumber, int32_t baud, uint8_t parity,
                                uint8_t dataBits, uint8_t stopBits, uint16_t inSize,
                                uint16_t outSize, uint16_t options) {
  FossilOperations::OpenPortAsFound(port, comNumber, inSize, outSize);
  if (!port) return;
  FossilOperations::SetLine(*port, baud, parity, dataBits, stopBits);
  // The status is kept across Release and set again, so the caller sees why the line settings
  // failed whatever the release does to it.
  const uint16_t code = GetCommStatus();
  if (code != Status::Success) {
    Release(port);
    SetCommStatus(code);
    return;
  }
  // The caller's options replace the defaults, except that a SecondPic bit already in the record
  // survives.
  port->Options = static_cast<uint16_t>(options | (port->Options & PortOptions::SecondPic));
}

void FossilOperations::ClosePort(SerialPort*& port) {
  SetCommStatus(Status::Success);
  if (!port) return;
  // The deactivate request is not made: the board still owns the line, and
  // the resident driver and DTR stay as they are.
  Release(port);
}

// Checks rate and parity before anything is sent, and updates the cached settings only once the
// driver has answered, so a failed call leaves them as they were. A baud of 0 keeps the current
// rate: the cached one is encoded and stays cached.
void FossilOperations::SetLine(SerialPort& port, int32_t baud, uint8_t parity, uint8_t dataBits,
                               uint8_t stopBits) {
  SetCommStatus(Status::Success);
  uint8_t rate, parityCode;
  if (!FossilRateCode(baud ? baud : port.Baud, rate)) {
    ReportError(port, Status::FossilBadBaud);
    return;
  }
  if (!FossilParityCode(parity, parityCode)) {
    ReportError(port, Status::FossilBadParity);
    return;
  }
  pc::Regs& r = state.Regs;
  // Stop bits and data bits fill the low end: 8 data bits and 1 stop bit give 0 * 4 + 3 = 3, and a
  // second stop bit makes it 7. Neither value is range-checked here, so others would spill into
  // neighbouring bits.
  r.SetAl(static_cast<uint8_t>((rate << fossil::Line::RateShift) +
                               (parityCode << fossil::Line::ParityShift) + (stopBits - 1) * 4 +
                               (dataBits - 5)));
  r.SetAh(fossil::Fn::SetLine);
  r.dx = port.ComNumber & kComMask;
  const uint16_t sent = r.ax;
  FossilCall();
  // AX carries the request in and the answer out; finding it unchanged is taken to mean that
  // nothing handled the request.
  if (r.ax == sent) {
    ReportError(port, Status::FossilLineNotSet);
    return;
  }
  if (baud) port.Baud = baud;
  port.Parity = parity;
  port.DataBits = dataBits;
  port.StopBits = stopBits;
}

void FossilOperations::GetLine(SerialPort& port, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                               uint8_t& stopBits, bool fromHardware) {
  if (!fromHardware) {
    baud = port.Baud;
    parity = port.Parity;
    dataBits = port.DataBits;
    stopBits = port.StopBits;
    return;
  }
  uint8_t info[kFossilInfoRequest];
  FossilDriverInfo(port, info);
  // The rate code sits in the top bits of its byte, so the shift alone isolates it. A code without
  // a table entry becomes baud 0.
  baud = FossilRateBaud(static_cast<uint8_t>(info[fossil::Info::Rate] >> fossil::Line::RateShift));
  // The rest is not asked of the driver.
  parity = Parity::None;
  dataBits = 8;
  stopBits = 1;
}

void FossilDriverInfo(SerialPort& port, uint8_t (&info)[kFossilInfoRequest]) {
  // The record is made in the transfer buffer, which is free between DOS calls.
  uint8_t* buffer = rtl::DataAt(rtl::DataArea::Transfer);
  // Prefilled so that bytes the driver does not write read as 255 and not as leftovers of an
  // earlier transfer.
  for (uint8_t& b : std::span(buffer, kFossilInfoRequest)) b = 0xFF;
  const pc::FarPtr at = rtl::FarOf(buffer);
  pc::Regs& r = state.Regs;
  r.SetAh(fossil::Fn::DriverInfo);
  r.cx = kFossilInfoRequest;
  r.es = at.segment;
  r.di = at.offset;
  r.dx = port.ComNumber;
  FossilCall();
  // Copied out because the transfer buffer is shared and the next user overwrites it.
  for (uint16_t i = 0; i < kFossilInfoRequest; ++i) info[i] = buffer[i];
}

}  // namespace serial
