// Detection of the UART and its FIFO, and saving and restoring its state.
#include "pc/cpu.h"
#include "serial/uart.h"
#include "serial/uart_regs.h"

namespace serial {

using namespace reg;

namespace {
constexpr uint8_t kFifoProbe = uart::Fcr::Enable | uart::Fcr::Trigger14;
constexpr uint8_t kFifoOff = 0x00;
constexpr uint8_t kScratchProbe = 0xF0;

// Registers that read with reserved bits set, or an interrupt-enable
// register that does not keep a 0, mean nobody answers there.
bool Present(uint16_t base) {
  const uint8_t ier = In(base, uart::Reg::Ier);
  if ((ier & ~uart::Ier::Writable) || (In(base, uart::Reg::Iir) & uart::Iir::Reserved) ||
      (In(base, uart::Reg::Mcr) & ~uart::Mcr::Writable)) {
    return false;
  }
  // The first test only reads; this one writes, so the old value goes back whatever the outcome.
  Out(base, uart::Reg::Ier, 0);
  const bool keeps = In(base, uart::Reg::Ier) == 0;
  Out(base, uart::Reg::Ier, ier);
  return keeps;
}
}  // namespace

// Tells the chips apart by what they lack: no scratch register means 8250B, then the FIFO bits
// read after an enable attempt separate 16450, 16550 and 16550A. Without checkPresence the result
// is never None, so such a caller must already know that a UART is there.
uint8_t DetectUart(uint16_t base, bool checkPresence) {
  if (checkPresence && !Present(base)) return UartKind::None;
  const uint8_t scratch = In(base, uart::Reg::Scratch);
  Out(base, uart::Reg::Scratch, kScratchProbe);
  if (In(base, uart::Reg::Scratch) != kScratchProbe) return UartKind::U8250B;
  Out(base, uart::Reg::Scratch, scratch);
  const uint8_t before = In(base, uart::Reg::Iir);
  Out(base, uart::Reg::Fcr, kFifoProbe);
  const uint8_t after = In(base, uart::Reg::Iir);
  // A FIFO that was off before the probe is switched off again; one that was on stays on, with the
  // probe's trigger of 14.
  if ((before & uart::Iir::FifoEnabled) != uart::Iir::FifoEnabled) {
    Out(base, uart::Reg::Fcr, uart::Fcr::Enable);
    Out(base, uart::Reg::Fcr, kFifoOff);
  }
  switch (after & uart::Iir::FifoEnabled) {
    case uart::Iir::FifoEnabled:
      return UartKind::U16550A;
    case uart::Iir::FifoUnusable:
      return UartKind::U16550;
    default:
      return UartKind::U16450;  // 01 answers no known FIFO: taken as none
  }
}

bool FifoEnabled(uint16_t base) {
  return (In(base, uart::Reg::Iir) & uart::Iir::FifoEnabled) == uart::Iir::FifoEnabled;
}

// The level is rounded down to a trigger the chip offers: 0 to 3 give 1, 4 to 7 give 4, 8 to 13
// give 8, and 14 or more give 14. A level of 10 thus interrupts at 8 bytes.
void SetFifo(uint16_t base, bool enable, uint8_t triggerLevel) {
  Out(base, uart::Reg::Fcr, uart::Fcr::Enable);
  if (!enable) {
    Out(base, uart::Reg::Fcr, kFifoOff);
    return;
  }
  uint8_t trigger = uart::Fcr::Trigger14;
  if (triggerLevel < 4) {
    trigger = uart::Fcr::Trigger1;
  } else if (triggerLevel < 8) {
    trigger = uart::Fcr::Trigger4;
  } else if (triggerLevel < 14) {
    trigger = uart::Fcr::Trigger8;
  }
  Out(base, uart::Reg::Fcr, uart::Fcr::Enable | trigger);
}

void SaveUart(uint16_t base, UartSavedState& state) {
  state.InterruptEnable = In(base, uart::Reg::Ier);
  state.ModemControl = In(base, uart::Reg::Mcr);
  state.LineControl = In(base, uart::Reg::Lcr);
  {
    // While DLAB is set, the data and interrupt-enable offsets address the divisor, so no handler
    // may run until line control is written back.
    InterruptsOff off;
    Out(base, uart::Reg::Lcr, state.LineControl | uart::Lcr::Dlab);
    state.DivisorLow = In(base, uart::Reg::Data);
    state.DivisorHigh = In(base, uart::Reg::Ier);
    Out(base, uart::Reg::Lcr, state.LineControl);
  }
  // Detection leaves the FIFO on or off as it was, so the identification read afterwards still
  // tells RestoreUart which. For other chips InterruptId is left untouched.
  if (DetectUart(base, false) == UartKind::U16550A) state.InterruptId = In(base, uart::Reg::Iir);
  const UartDriverState& d = UartDriver();
  for (int com = 0; com < kUartComs; ++com) {
    if (d.Base[com] == base) {
      state.Vector = pc::GetIntVec(d.Vector[com]);
      break;
    }
  }
}

void RestoreUart(uint16_t base, const UartSavedState& state) {
  Out(base, uart::Reg::Ier, state.InterruptEnable);
  Out(base, uart::Reg::Mcr, state.ModemControl);
  {
    InterruptsOff off;
    Out(base, uart::Reg::Lcr, In(base, uart::Reg::Lcr) | uart::Lcr::Dlab);
    Out(base, uart::Reg::Data, state.DivisorLow);
    Out(base, uart::Reg::Ier, state.DivisorHigh);
    Out(base, uart::Reg::Lcr, state.LineControl);
  }
  // Detection writes the FIFO control register itself, so SetFifo has to come after it. The saved
  // identification tells only on or off, not the trigger level, so a FIFO that was on comes back
  // with trigger 8.
  if (DetectUart(base, false) == UartKind::U16550A) {
    const bool wasOn = (state.InterruptId & uart::Iir::FifoEnabled) == uart::Iir::FifoEnabled;
    SetFifo(base, wasOn, wasOn ? 8 : 0);
  }
  const UartDriverState& d = UartDriver();
  for (int com = 0; com < kUartComs; ++com) {
    if (d.Base[com] == base) pc::SetIntVec(d.Vector[com], state.Vector);
  }
}

rtl::PString UartTypeName(uint8_t kind) {
  // The names stand in the order of the UartKind values, which index them directly.
  static constexpr const char* kNames[] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};
  return kind <= UartKind::U16550A ? rtl::PString(kNames[kind]) : rtl::PString();
}

rtl::PString ParityName(uint8_t parity) {
  static constexpr const char* kNames[] = {"None", "Odd", "Even", "Mark", "Space"};
  return parity <= Parity::Space ? rtl::PString(kNames[parity]) : rtl::PString();
}

}  // namespace serial
