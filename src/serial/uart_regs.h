// The driver's access to the UART registers, the interrupt and error bits it
// uses together, and a guard for the stretches it runs with interrupts disabled.
#pragma once
#include <cstdint>

#include "pc/abi/pic.h"
#include "pc/abi/uart.h"
#include "pc/cpu.h"

namespace serial::reg {

// The interrupts the driver enables: always received data, line status and
// modem status; transmit holding register empty while it sends.
constexpr uint8_t IerIdle =
    pc::uart::Ier::ReceivedData | pc::uart::Ier::LineStatus | pc::uart::Ier::ModemStatus;
constexpr uint8_t IerSending = IerIdle | pc::uart::Ier::TransmitEmpty;
// The receive errors the driver reports (a break is not one).
constexpr uint8_t LsrErrorBits =
    pc::uart::Lsr::Overrun | pc::uart::Lsr::Parity | pc::uart::Lsr::Framing;
// Changes of CTS, DSR and DCD kept in the modem status shadow until read.
constexpr uint8_t MsrKeptDeltas =
    pc::uart::Msr::DeltaCts | pc::uart::Msr::DeltaDsr | pc::uart::Msr::DeltaDcd;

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
