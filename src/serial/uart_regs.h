// The UART registers and bits as the driver programs them, and a guard for
// the stretches it runs with interrupts disabled.
#pragma once
#include <cstdint>

#include "pc/abi/pic.h"
#include "pc/cpu.h"

namespace serial::reg {

constexpr uint16_t Data = 0;  // receive/transmit buffer; divisor low with the latch
constexpr uint16_t Ier = 1;   // interrupt enable; divisor high with the latch
constexpr uint16_t Iir = 2;   // interrupt identification; FIFO control when written
constexpr uint16_t Fcr = 2;
constexpr uint16_t Lcr = 3;
constexpr uint16_t Mcr = 4;
constexpr uint16_t Lsr = 5;
constexpr uint16_t Msr = 6;
constexpr uint16_t Scratch = 7;

constexpr uint8_t IerIdle = 0x0D;     // received data, line status, modem status
constexpr uint8_t IerSending = 0x0F;  // the same plus transmit holding register empty
constexpr uint8_t IirNonePending = 0x01;
constexpr uint8_t IirFifoBits = 0xC0;
constexpr uint8_t LcrDivisorLatch = 0x80;
constexpr uint8_t LcrBreak = 0x40;
constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t LsrDataReady = 0x01;
constexpr uint8_t LsrOverrun = 0x02;
constexpr uint8_t LsrParity = 0x04;
constexpr uint8_t LsrFraming = 0x08;
constexpr uint8_t LsrErrorBits = 0x0E;
constexpr uint8_t LsrHoldingEmpty = 0x20;
constexpr uint8_t LsrTransmitterEmpty = 0x40;
constexpr uint8_t MsrCts = 0x10;
constexpr uint8_t MsrDsr = 0x20;
constexpr uint8_t MsrKeptDeltas = 0x0B;  // changes of CTS, DSR and DCD

inline uint8_t In(uint16_t base, uint16_t offset) {
  return pc::PortIn(static_cast<uint16_t>(base + offset));
}
inline void Out(uint16_t base, uint16_t offset, uint8_t value) {
  pc::PortOut(static_cast<uint16_t>(base + offset), value);
}

// Interrupts off for a scope; the flag comes back as it was, so nesting is safe.
class InterruptsOff {
 public:
  InterruptsOff() : was_(pc::DisableInterrupts()) {}
  ~InterruptsOff() { pc::RestoreInterrupts(was_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool was_;
};

}  // namespace serial::reg
