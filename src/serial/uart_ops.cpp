// The UART driver's buffer, status and flow-control operations.
#include "serial/uart.h"
#include "serial/uart_regs.h"
#include "serial/util.h"

namespace serial {

using namespace reg;

namespace {

// Steps a ring-buffer pointer. end lies one past the last byte, so with start 0 and end 4 the
// pointer goes from 3 back to 0 and is never left on 4.
void Advance(uint8_t*& at, uint8_t* start, uint8_t* end) {
  if (++at == end) at = start;
}

// Requires 10 <= resume <= full <= InSize. With a 1024-byte buffer, 900 and 200 pass, while 200
// and 900 fail because resume may not exceed full.
bool LevelsValid(const SerialPort& p, uint16_t full, uint16_t resume) {
  return InRange(full, 10, p.InSize) && InRange(resume, 10, full);
}

// A line the flow options use: its bit goes into lines, and into levels
// unless the options want it low.
void TakeLine(uint16_t options, uint16_t use, uint16_t low, uint8_t line, uint8_t& lines,
              uint8_t& levels) {
  if (!(options & use)) return;
  lines |= line;
  if (!(options & low)) levels |= line;
}

}  // namespace

void UartOperations::GetChar(SerialPort& p, uint8_t& ch) {
  SetCommStatus(Status::Success);
  if (p.InCount == 0) {
    ch = 255;
    ReportError(p, Status::NoChar);
    SetCommStatus(Status::NoCharWaiting);
    return;
  }
  {
    InterruptsOff off;
    ch = *p.InTail;
    Advance(p.InTail, p.InBuffer, p.InEnd);
    --p.InCount;
  }
  uint16_t status = 0;
  if (p.LineStatusShadow & uart::Lsr::Overrun) {
    status = Status::Overrun;
  } else if (p.LineStatusShadow & uart::Lsr::Parity) {
    status = Status::ParityError;
  } else if (p.LineStatusShadow & uart::Lsr::Framing) {
    status = Status::FramingError;
  }
  if (status) {
    p.LineStatusShadow &= ~LsrErrorBits;
  } else if (p.Overflows > 0) {
    status = Status::BufferFull;
    p.Overflows = 0;
  }
  if (status) ReportError(p, status);
  {
    InterruptsOff off;  // the handler toggles the same lines
    if (p.HardRxLines && p.HardRxHeld && p.InCount < p.HardResumeLevel) {
      p.ModemControlShadow ^= p.HardRxLines;
      Out(p.BaseAddress, uart::Reg::Mcr, p.ModemControlShadow);
      p.HardRxHeld = false;
    }
  }
  if (p.SoftFlowOptions && p.XoffSent && p.InCount < p.SoftResumeLevel) {
    p.XoffSent = false;
    WriteByte(p, p.XonChar);
  }
}

void UartOperations::PeekChar(SerialPort& p, uint8_t& ch, uint16_t position) {
  SetCommStatus(Status::Success);
  if (p.InCount < position) {
    ch = 255;
    ReportError(p, Status::NoChar);
    SetCommStatus(Status::NoCharWaiting);
    return;
  }
  const size_t offset = position ? position - 1u : 0u;
  const size_t tail = static_cast<size_t>(p.InTail - p.InBuffer);
  ch = p.InBuffer[(tail + offset) % p.InSize];
}

void UartOperations::PutChar(SerialPort& p, uint8_t ch) {
  SetCommStatus(Status::Success);
  if (!p.BufferedTransmit) {
    if (In(p.BaseAddress, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty) {
      Out(p.BaseAddress, uart::Reg::Data, ch);
    } else {
      ReportError(p, Status::BufferFull);
    }
    return;
  }
  if (p.OutCount >= p.OutSize) {
    ReportError(p, Status::BufferFull);
    return;
  }
  InterruptsOff off;
  *p.OutHead = ch;
  ++p.OutCount;
  Advance(p.OutHead, p.OutBuffer, p.OutEnd);
  UartOperations::KickTransmitter(p);
}

void UartOperations::KickTransmitter(SerialPort& p) {
  if (p.TransmitterIdle && p.OutCount > 0) TransmitNext(p);
}

bool UartOperations::CharReady(SerialPort& p) {
  return p.InCount > 0;
}

bool UartOperations::TransmitReady(SerialPort& p) {
  if (p.BufferedTransmit) return p.OutCount < p.OutSize;
  return In(p.BaseAddress, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty;
}

void UartOperations::SendBreak(SerialPort& p) {
  SetCommStatus(Status::Success);
  const uint16_t base = p.BaseAddress;
  const uint8_t lcr = In(base, uart::Reg::Lcr);
  InterruptsOff off;
  while (!(In(base, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty)) {
  }
  Out(base, uart::Reg::Data, 0);
  while (!(In(base, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty)) {
  }
  // The zero in the shift register goes out as one character time of break.
  Out(base, uart::Reg::Lcr, lcr | uart::Lcr::Break);
  while (!(In(base, uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty)) {
  }
  Out(base, uart::Reg::Lcr, lcr);
}

uint8_t UartOperations::LineStatus(SerialPort& p) {
  p.LineStatusShadow = In(p.BaseAddress, uart::Reg::Lsr);
  return p.LineStatusShadow;
}

uint8_t UartOperations::ModemStatus(SerialPort& p) {
  return p.ModemStatusShadow;
}

void UartOperations::SetHardwareFlow(SerialPort& p, bool enable, uint16_t fullLevel,
                                     uint16_t resumeLevel, uint16_t options) {
  SetCommStatus(Status::Success);
  if (!enable) {
    p.HardRxLines = 0;
    p.HardTxWatched = 0;
    return;
  }
  if (options == 0) {
    ReportError(p, Status::BadArgument);
    return;
  }
  if ((options & (HardwareFlowOptions::HoldDtr | HardwareFlowOptions::HoldRts)) &&
      !LevelsValid(p, fullLevel, resumeLevel)) {
    ReportError(p, Status::BadFlowLevel);
    return;
  }
  namespace Hard = HardwareFlowOptions;
  p.HardTxExpected = p.HardTxWatched = 0;
  TakeLine(options, Hard::WatchDsr, Hard::DsrExpectedLow, uart::Msr::Dsr, p.HardTxWatched,
           p.HardTxExpected);
  TakeLine(options, Hard::WatchCts, Hard::CtsExpectedLow, uart::Msr::Cts, p.HardTxWatched,
           p.HardTxExpected);
  p.HardRxReleased = p.HardRxLines = 0;
  TakeLine(options, Hard::HoldDtr, Hard::DtrReleasedLow, uart::Mcr::Dtr, p.HardRxLines,
           p.HardRxReleased);
  TakeLine(options, Hard::HoldRts, Hard::RtsReleasedLow, uart::Mcr::Rts, p.HardRxLines,
           p.HardRxReleased);
  p.HardFullLevel = fullLevel;
  p.HardResumeLevel = resumeLevel;
}

uint8_t UartOperations::HardwareFlowState(SerialPort& p) {
  if (!p.HardRxLines && !p.HardTxWatched) return 0;
  if (p.HardRxHeld && p.TransmitHeld == 1) return 4;
  if (p.TransmitHeld == 1) return 2;
  if (p.HardRxHeld) return 3;
  return 1;
}

void UartOperations::SetSoftwareFlow(SerialPort& p, bool enable, uint16_t fullLevel,
                                     uint16_t resumeLevel, uint16_t options) {
  SetCommStatus(Status::Success);
  if (!enable) {
    p.SoftFlowOptions = 0;
    return;
  }
  if ((options & SoftwareFlowOptions::SendXoff) && !LevelsValid(p, fullLevel, resumeLevel)) {
    ReportError(p, Status::BadFlowLevel);
    return;
  }
  p.SoftFlowOptions = static_cast<uint8_t>(options);
  p.SoftFullLevel = fullLevel;
  p.SoftResumeLevel = resumeLevel;
  p.XoffReceived = p.XoffSent = false;
}

uint8_t UartOperations::SoftwareFlowState(SerialPort& p) {
  if (!p.SoftFlowOptions) return 0;
  if (p.XoffSent && p.XoffReceived) return 4;
  if (p.XoffSent) return 3;
  if (p.XoffReceived) return 2;
  return 1;
}

void UartOperations::SetFlowChars(SerialPort& p, uint8_t xonChar, uint8_t xoffChar, bool resume) {
  if (resume && p.XoffReceived) {
    p.XoffReceived = false;
    if (p.OutCount > 0) UartOperations::KickTransmitter(p);
  }
  if (xonChar != xoffChar) {
    p.XonChar = xonChar;
    p.XoffChar = xoffChar;
  }
}

void UartOperations::BufferStatus(SerialPort& p, uint16_t& inFree, uint16_t& outFree,
                                  uint16_t& inUsed, uint16_t& outUsed) {
  inFree = static_cast<uint16_t>(p.InSize - p.InCount);
  outFree = static_cast<uint16_t>(p.OutSize - p.OutCount);
  inUsed = p.InCount;
  outUsed = p.OutCount;
}

void UartOperations::FlushBuffers(SerialPort& p, bool input, bool output) {
  if (input) {
    {
      InterruptsOff off;
      p.InTail = p.InHead;
      p.InCount = 0;
    }
    if (p.HardRxHeld) {
      p.HardRxHeld = false;
      if (p.HardRxLines & uart::Mcr::Dtr) {
        UartOperations::SetModemLines(p, p.HardRxReleased & uart::Mcr::Dtr,
                                      p.ModemControlShadow & uart::Mcr::Rts);
      }
      if (p.HardRxLines & uart::Mcr::Rts) {
        UartOperations::SetModemLines(p, p.ModemControlShadow & uart::Mcr::Dtr,
                                      p.HardRxReleased & uart::Mcr::Rts);
      }
    }
    if (p.SoftFlowOptions && p.XoffSent) {
      p.XoffSent = false;
      UartOperations::PutChar(p, p.XonChar);
    }
  }
  if (output) {
    InterruptsOff off;
    p.OutTail = p.OutHead;
    p.OutCount = 0;
  }
}

}  // namespace serial
