// The FOSSIL driver's byte, status, flow-control and buffer operations.
#include "serial/fossil.h"

namespace serial {

namespace {

// Bits of the status answer's AH, kept as the line status.
namespace FossilLine {
// The status constants are laid out for the whole of AX; the shift brings them down to the AH byte
// that LineStatusShadow keeps.
constexpr uint8_t DataReady = fossil::Status::InputReady >> 8;
constexpr uint8_t TransmitRoom = fossil::Status::OutputRoom >> 8;
constexpr uint8_t ReceiveError = 0x07;  // all three set: the receive failed
}  // namespace FossilLine

constexpr uint8_t kNothingAhead = 0xFF;  // AH of a read-ahead that found nothing
constexpr uint16_t kNoByteTaken = 0;     // AX of a refused transmit

// Starts a request in the driver record's own registers. The reference stays good across
// FossilCall, so the caller reads the answer through it, but the next Request reuses the same
// registers. Only AH and DX are set here; a parameter in AL has to be set between this and
// FossilCall.
pc::Regs& Request(SerialPort& port, uint8_t request) {
  pc::Regs& r = FossilDriver().Regs;
  r.SetAh(request);
  r.dx = port.ComNumber;
  return r;
}

// One status call replaces both shadows, so asking for the line status also renews the modem
// status, and the other way round.
void AskStatus(SerialPort& port) {
  pc::Regs& r = Request(port, fossil::Fn::Status);
  FossilCall();
  port.ModemStatusShadow = r.Al();
  port.LineStatusShadow = r.Ah();
}

// The bits of the flow-control request that stand for SoftFlowOptions.
uint8_t SoftwareBits(uint8_t softFlowOptions) {
  uint8_t bits = 0;
  if (softFlowOptions & SoftwareFlowOptions::ObeyXoff) bits |= fossil::Flow::ObeyXoff;
  if (softFlowOptions & SoftwareFlowOptions::SendXoff) bits |= fossil::Flow::SendXoff;
  return bits;
}

// The mode byte covers hardware and software flow together. A caller that changes one kind must
// pass the bits of the other along, or the request would switch that off.
void SetFlow(SerialPort& port, uint8_t mode) {
  pc::Regs& r = Request(port, fossil::Fn::FlowControl);
  r.SetAl(mode);
  FossilCall();
}

}  // namespace

void FossilOperations::SetModemLines(SerialPort& port, bool dtr, bool rts) {
  pc::Regs& r = Request(port, fossil::Fn::Dtr);
  r.SetAl(dtr ? 1 : 0);
  FossilCall();
  // RTS is only recorded: the resident driver keeps it for flow control.
  port.ModemControlShadow =
      static_cast<uint8_t>((port.ModemControlShadow & ~(uart::Mcr::Dtr | uart::Mcr::Rts)) |
                           (dtr ? uart::Mcr::Dtr : 0) | (rts ? uart::Mcr::Rts : 0));
}

void FossilOperations::GetModemLines(SerialPort& port, bool& dtr, bool& rts) {
  dtr = rts = true;
  ReportError(port, Status::NotWithFossil);
}

bool FossilOperations::CharReady(SerialPort& port) {
  AskStatus(port);
  return port.LineStatusShadow & FossilLine::DataReady;
}

bool FossilOperations::TransmitReady(SerialPort& port) {
  AskStatus(port);
  return port.LineStatusShadow & FossilLine::TransmitRoom;
}

void FossilOperations::GetChar(SerialPort& port, uint8_t& ch) {
  SetCommStatus(Status::Success);
  if (!FossilOperations::CharReady(port)) {
    ReportError(port, Status::NoChar);
    return;
  }
  pc::Regs& r = Request(port, fossil::Fn::Receive);
  FossilCall();
  if ((r.Ah() & FossilLine::ReceiveError) == FossilLine::ReceiveError) {
    ch = 255;
    ReportError(port, Status::TimedOut);
    return;
  }
  ch = r.Al();
  port.LineStatusShadow = r.Ah();
}

void FossilOperations::PeekChar(SerialPort& port, uint8_t& ch, uint16_t position) {
  SetCommStatus(Status::Success);
  if (position != 1) {
    ch = 255;
    ReportError(port, Status::BadArgument);
    return;
  }
  pc::Regs& r = Request(port, fossil::Fn::PeekInput);
  FossilCall();
  if (r.Ah() == kNothingAhead) {
    ReportError(port, Status::NoChar);
    return;
  }
  port.LineStatusShadow = r.Ah();
  ch = r.Al();
}

void FossilOperations::PutChar(SerialPort& port, uint8_t ch) {
  SetCommStatus(Status::Success);
  const bool wait = port.Options & PortOptions::FossilTransmitWait;
  pc::Regs& r = Request(port, wait ? fossil::Fn::Transmit : fossil::Fn::TransmitNoWait);
  r.SetAl(ch);
  FossilCall();
  if (!wait && r.ax == kNoByteTaken) {
    ReportError(port, Status::BufferFull);
    return;
  }
  port.ModemStatusShadow = r.Al();
  port.LineStatusShadow = r.Ah();
}

void FossilOperations::KickTransmitter(SerialPort&) {}

void FossilOperations::SendBreak(SerialPort& port) {
  ReportError(port, Status::NotWithFossil);
}

void FossilOperations::ResumePort(SerialPort&, bool) {}
void FossilOperations::SuspendPort(SerialPort&, bool) {}
void FossilOperations::SavePortState(SerialPort&, UartSavedState&) {}
void FossilOperations::RestorePortState(SerialPort&, const UartSavedState&) {}

uint8_t FossilOperations::LineStatus(SerialPort& port) {
  AskStatus(port);
  return port.LineStatusShadow;
}

uint8_t FossilOperations::ModemStatus(SerialPort& port) {
  AskStatus(port);
  return port.ModemStatusShadow;
}

void FossilOperations::SetHardwareFlow(SerialPort& port, bool enable, uint16_t, uint16_t,
                                       uint16_t options) {
  SetCommStatus(Status::Success);
  const uint8_t software = SoftwareBits(port.SoftFlowOptions);
  if (!enable) {
    SetFlow(port, software);
    port.HardRxLines = 0;
    return;
  }
  if ((options & HardwareFlowOptions::RtsCts) != HardwareFlowOptions::RtsCts) {
    ReportError(port, Status::FossilNeedsRtsCts);
    return;
  }
  SetFlow(port, fossil::Flow::CtsRts | software);
  port.HardRxLines = 1;
}

uint8_t FossilOperations::HardwareFlowState(SerialPort& port) {
  return port.HardRxLines == 1 ? 1 : 0;
}

void FossilOperations::SetSoftwareFlow(SerialPort& port, bool enable, uint16_t, uint16_t,
                                       uint16_t options) {
  SetCommStatus(Status::Success);
  const uint8_t hardware = port.HardRxLines == 1 ? fossil::Flow::CtsRts : 0;
  const uint8_t softFlow = enable ? static_cast<uint8_t>(options) : 0;
  SetFlow(port, hardware | SoftwareBits(softFlow));
  port.SoftFlowOptions = softFlow;
}

uint8_t FossilOperations::SoftwareFlowState(SerialPort& port) {
  return port.SoftFlowOptions != 0 ? 1 : 0;
}

void FossilOperations::SetFlowChars(SerialPort& port, uint8_t, uint8_t, bool) {
  ReportError(port, Status::NotWithFossil);
}

void FossilOperations::BufferStatus(SerialPort& port, uint16_t& inFree, uint16_t& outFree,
                                    uint16_t& inUsed, uint16_t& outUsed) {
  uint8_t info[kFossilInfoRequest];
  FossilDriverInfo(port, info);
  auto word = [&info](uint16_t at) { return static_cast<uint16_t>(info[at] | info[at + 1] << 8); };
  const uint16_t inSize = word(fossil::Info::InSize);
  const uint16_t inFreeBytes = word(fossil::Info::InFree);
  const uint16_t outSize = word(fossil::Info::OutSize);
  const uint16_t outFreeBytes = word(fossil::Info::OutFree);
  const bool oneShort = port.Options & PortOptions::FossilEmptyOneShort;
  inFree = inFreeBytes;
  inUsed = static_cast<uint16_t>(inSize - inFreeBytes);
  if (port.Options & PortOptions::FossilExactOutFree) {
    outFree = oneShort && outFreeBytes == outSize - 1 ? outSize : outFreeBytes;
  } else {
    // Only whether more than nine tenths of the output buffer are free.
    const bool mostlyFree = outSize != 0 && uint32_t{outFreeBytes} * 100 / outSize > 90;
    outFree = mostlyFree ? 65535 : 0;
  }
  outUsed = static_cast<uint16_t>(outSize - outFreeBytes);
  if (oneShort && outUsed == 1) outUsed = 0;
}

void FossilOperations::FlushBuffers(SerialPort& port, bool input, bool output) {
  if (input) {
    Request(port, fossil::Fn::PurgeInput);
    FossilCall();
  }
  if (output) {
    Request(port, fossil::Fn::PurgeOutput);
    FossilCall();
  }
}

void FossilOperations::SetUartAddress(uint8_t, uint16_t, uint8_t, uint8_t) {
  SetCommStatus(Status::NotWithFossil);
}

}  // namespace serial
