// The interrupt handler of UART ports and the transmitter it feeds.
#include "serial/uart.h"
#include "serial/uart_regs.h"

namespace serial {

using namespace reg;

namespace {

void Advance(uint8_t*& at, uint8_t* start, uint8_t* end) {
  if (++at == end) at = start;
}

// One received byte through software flow, hold levels and the ring.
// False when it was lost for want of room.
bool TakeReceived(SerialPort& p, uint8_t byte) {
  if (p.SoftFlowOptions & SoftwareFlowOptions::ObeyXoff) {
    if (byte == p.XoffChar) {
      p.XoffReceived = true;
      return true;
    }
    if (byte == p.XonChar) {
      p.XoffReceived = false;
      if (p.OutCount > 0) TransmitNext(p);
      return true;
    }
  }
  if ((p.SoftFlowOptions & SoftwareFlowOptions::SendXoff) && p.InCount >= p.SoftFullLevel &&
      !p.XoffSent) {
    p.XoffSent = true;
    WriteByte(p, p.XoffChar);
  }
  if (p.HardRxLines && p.InCount >= p.HardFullLevel && !p.HardRxHeld) {
    // Toggled, not cleared: the hold level may be high or low.
    p.ModemControlShadow ^= p.HardRxLines;
    p.HardRxHeld = true;
    Out(p.BaseAddress, uart::Reg::Mcr, p.ModemControlShadow);
  }
  if (p.InCount >= p.InSize) {
    ++p.Overflows;
    return false;
  }
  *p.InHead = byte;
  ++p.InCount;
  Advance(p.InHead, p.InBuffer, p.InEnd);
  return true;
}

}  // namespace

void UartInterrupt(uint8_t slot) {
  SerialPort* port = Ports().PortRegistry[slot];
  if (!port) {
    Out(0, pc::pic::kMasterPort, pc::pic::kNonSpecificEoi);
    return;
  }
  SerialPort& p = *port;
  const uint16_t base = p.BaseAddress;
  for (uint8_t iir = In(base, uart::Reg::Iir); !(iir & uart::Iir::NonePending);
       iir = In(base, uart::Reg::Iir)) {
    switch (iir & uart::Iir::Cause) {
      case uart::Iir::ModemStatus:
        p.ModemStatusShadow = In(base, uart::Reg::Msr) | (p.ModemStatusShadow & MsrKeptDeltas);
        if (p.OutCount > 0) TransmitNext(p);
        break;
      case uart::Iir::TransmitEmpty:
        p.TransmitterIdle = true;
        p.LineStatusShadow |= In(base, uart::Reg::Lsr);
        if (p.OutCount > 0 && p.TransmitHeld == 0) {
          TransmitNext(p);
        } else {
          Out(base, uart::Reg::Ier, IerIdle);
          p.TransmitInterruptArmed = false;
        }
        break;
      case uart::Iir::ReceivedData:  // or its timeout
        for (;;) {
          if (!TakeReceived(p, In(base, uart::Reg::Data))) break;
          // In FIFO mode the whole FIFO is emptied in one pass.
          if ((iir & uart::Iir::FifoEnabled) != uart::Iir::FifoEnabled) break;
          const uint8_t lsr = In(base, uart::Reg::Lsr);
          p.LineStatusShadow |= lsr;
          if (!(lsr & uart::Lsr::DataReady)) break;
        }
        break;
      case uart::Iir::LineStatus:
        p.LineStatusShadow |= In(base, uart::Reg::Lsr);
        break;
    }
  }
  if (p.Options & PortOptions::SecondPic) Out(0, pc::pic::kSlavePort, pc::pic::kNonSpecificEoi);
  Out(0, pc::pic::kMasterPort, pc::pic::kNonSpecificEoi);
  if (!p.Is8250B) {
    // Off and on again: the UART raises a fresh edge for anything still pending.
    const uint8_t ier = In(base, uart::Reg::Ier);
    Out(base, uart::Reg::Ier, 0);
    Out(base, uart::Reg::Ier, ier);
  }
}

void TransmitNext(SerialPort& p) {
  if ((p.ModemStatusShadow ^ p.HardTxExpected) & p.HardTxWatched) {
    p.TransmitHeld = 1;
    return;
  }
  if (p.SoftFlowOptions & SoftwareFlowOptions::ObeyXoff) {
    p.TransmitHeld = 2;
    if (p.XoffReceived) return;
  }
  Out(p.BaseAddress, uart::Reg::Ier, IerSending);
  p.TransmitInterruptArmed = true;
  WriteByte(p, *p.OutTail);
  p.TransmitHeld = 0;
  --p.OutCount;
  Advance(p.OutTail, p.OutBuffer, p.OutEnd);
}

void WriteByte(SerialPort& p, uint8_t byte) {
  if (p.TransmitInterruptArmed) p.TransmitterIdle = false;
  while (!(In(p.BaseAddress, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty)) {
  }
  Out(p.BaseAddress, uart::Reg::Data, byte);
}

}  // namespace serial
