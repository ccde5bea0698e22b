// Detection of the UART and its FIFO, and saving and restoring its state.
#include "pc/cpu.h"
#include "serial/uart.h"
#include "serial/uart_regs.h"

namespace serial {

using namespace reg;

namespace {
constexpr uint8_t kFifoProbe = 0xC1;  // FIFOs on, trigger at 14
constexpr uint8_t kFifoOn = 0x01;
constexpr uint8_t kFifoOff = 0x00;
constexpr uint8_t kScratchProbe = 0xF0;

// Registers that read with reserved bits set, or an interrupt-enable
// register that does not keep a 0, mean nobody answers there.
bool Present(uint16_t base) {
  const uint8_t ier = In(base, Ier);
  if ((ier & 0xF0) || (In(base, Iir) & 0x30) || (In(base, Mcr) & 0xE0)) return false;
  Out(base, Ier, 0);
  const bool keeps = In(base, Ier) == 0;
  Out(base, Ier, ier);
  return keeps;
}
}  // namespace

uint8_t DetectUart(uint16_t base, bool checkPresence) {
  if (checkPresence && !Present(base)) return UartKind::None;
  const uint8_t scratch = In(base, Scratch);
  Out(base, Scratch, kScratchProbe);
  if (In(base, Scratch) != kScratchProbe) return UartKind::U8250B;
  Out(base, Scratch, scratch);
  const uint8_t before = In(base, Iir);
  Out(base, Fcr, kFifoProbe);
  const uint8_t after = In(base, Iir);
  if ((before & IirFifoBits) != IirFifoBits) {
    Out(base, Fcr, kFifoOn);
    Out(base, Fcr, kFifoOff);
  }
  switch (after >> 6) {
    case 3:
      return UartKind::U16550A;
    case 2:
      return UartKind::U16550;
    default:
      return UartKind::U16450;  // 01 answers no known FIFO: taken as none
  }
}

bool FifoEnabled(uint16_t base) {
  return (In(base, Iir) & IirFifoBits) == IirFifoBits;
}

void SetFifo(uint16_t base, bool enable, uint8_t triggerLevel) {
  Out(base, Fcr, kFifoOn);
  if (!enable) {
    Out(base, Fcr, kFifoOff);
    return;
  }
  uint8_t value = 0xC1;
  if (triggerLevel < 4) {
    value = 0x01;
  } else if (triggerLevel < 8) {
    value = 0x41;
  } else if (triggerLevel < 14) {
    value = 0x81;
  }
  Out(base, Fcr, value);
}

void SaveUart(uint16_t base, UartSavedState& state) {
  state.InterruptEnable = In(base, Ier);
  state.ModemControl = In(base, Mcr);
  state.LineControl = In(base, Lcr);
  {
    InterruptsOff off;
    Out(base, Lcr, state.LineControl | LcrDivisorLatch);
    state.DivisorLow = In(base, Data);
    state.DivisorHigh = In(base, Ier);
    Out(base, Lcr, state.LineControl);
  }
  if (DetectUart(base, false) == UartKind::U16550A) state.InterruptId = In(base, Iir);
  const UartDriverState& d = UartDriver();
  for (int com = 0; com < kUartComs; ++com) {
    if (d.Base[com] == base) {
      state.Vector = pc::GetIntVec(d.Vector[com]);
      break;
    }
  }
}

void RestoreUart(uint16_t base, const UartSavedState& state) {
  Out(base, Ier, state.InterruptEnable);
  Out(base, Mcr, state.ModemControl);
  {
    InterruptsOff off;
    Out(base, Lcr, In(base, Lcr) | LcrDivisorLatch);
    Out(base, Data, state.DivisorLow);
    Out(base, Ier, state.DivisorHigh);
    Out(base, Lcr, state.LineControl);
  }
  if (DetectUart(base, false) == UartKind::U16550A) {
    const bool wasOn = (state.InterruptId & IirFifoBits) == IirFifoBits;
    SetFifo(base, wasOn, wasOn ? 8 : 0);
  }
  const UartDriverState& d = UartDriver();
  for (int com = 0; com < kUartComs; ++com) {
    if (d.Base[com] == base) pc::SetIntVec(d.Vector[com], state.Vector);
  }
}

rtl::PString UartTypeName(uint8_t kind) {
  static constexpr const char* kNames[] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};
  return kind <= UartKind::U16550A ? rtl::PString(kNames[kind]) : rtl::PString();
}

rtl::PString ParityName(uint8_t parity) {
  static constexpr const char* kNames[] = {"None", "Odd", "Even", "Mark", "Space"};
  return parity <= Parity::Space ? rtl::PString(kNames[parity]) : rtl::PString();
}

}  // namespace serial
