// Opening and closing UART ports, suspending and resuming their interrupt
// handling, line settings, modem lines and the address tables.
#include <new>

#include "pc/abi/com.h"
#include "pc/native.h"
#include "serial/uart.h"
#include "serial/uart_regs.h"
#include "serial/util.h"

namespace serial {

using namespace reg;

namespace {

// Shared by every open port: the address tables, the rule for COM3 and COM4, and the taken
// interrupt slots. An open copies base, vector and IRQ into its port record, but UartResumePort
// reads the IRQ from here again.
UartDriverState driver;

// Line control bits of None, Odd, Even, Mark and Space.
constexpr uint8_t kParityBits[5] = {
    0, uart::Lcr::ParityEnable, uart::Lcr::ParityEnable | uart::Lcr::EvenParity,
    uart::Lcr::ParityEnable | uart::Lcr::StickParity,
    uart::Lcr::ParityEnable | uart::Lcr::EvenParity | uart::Lcr::StickParity};
constexpr uint16_t kTransmitterWaitReads = 30000;

void UsePlace(int com, pc::com::Place place) {
  driver.Base[com] = place.base;
  driver.Irq[com] = place.irq;
  driver.Vector[com] = pc::pic::VectorOfIrq(place.irq);
}

void UseIsaAddress(int com) {
  UsePlace(com, pc::com::kIsaPlaces[com]);
}

// com must be 2 or 3: the PS/2 table starts at COM3, so COM3 takes entry 0 and COM4 entry 1.
void UsePs2Address(int com) {
  UsePlace(com, pc::com::kPs2Places[com - 2]);
}

void ApplyAddressRule(int com) {
  switch (driver.ComAddressRule) {
    case AddressRule::Ps2:
      UsePs2Address(com);
      break;
    case AddressRule::Isa:
      UseIsaAddress(com);
      break;
    case AddressRule::ByMachine:
      if (IsPS2()) {
        UsePs2Address(com);
      } else {
        UseIsaAddress(com);
      }
      break;
    default:
      break;  // as set
  }
}

// Gives back what an open took, in any state of completion.
void Release(SerialPort*& port) {
  SerialPort* p = port;
  if (!p) return;
  void* in = p->InBuffer;
  void* out = p->OutBuffer;
  // Freed with the sizes in the record, so InSize and OutSize must be set before the first path
  // that can get here.
  FreeBlock(in, p->InSize);
  FreeBlock(out, p->OutSize);
  // Slot 0 means none was taken, so an open that failed early clears nothing in either table.
  if (p->InterruptSlot) driver.interruptSlots[p->InterruptSlot] = false;
  if (p->RegistrySlot) Ports().PortRegistry[p->RegistrySlot] = nullptr;
  // The record was built by placement new in an allocated block, so its destructor is called by
  // hand before the block goes.
  p->~SerialPort();
  void* block = p;
  FreeBlock(block, sizeof(SerialPort));
  port = nullptr;
}

// Reads and discards what could leave a condition pending.
void ClearPending(uint16_t base) {
  In(base, uart::Reg::Lsr);
  In(base, uart::Reg::Msr);
  In(base, uart::Reg::Data);
  In(base, uart::Reg::Iir);
}

// Each interrupt controller has eight lines, so IRQ 11 is bit 3 of the second one, mask 0x08.
uint8_t MaskBit(uint8_t irq) {
  return static_cast<uint8_t>(1 << (irq & 7));
}

void UartExit() {
  rtl::System().exitProc = driver.previousExit;
}

}  // namespace

UartDriverState& UartDriver() {
  return driver;
}

void StartUartDriver() {
  driver = UartDriverState();
  for (int com = 0; com < kUartComs; ++com) UseIsaAddress(com);
  driver.previousExit = rtl::System().exitProc;
  rtl::System().exitProc = &UartExit;
  for (uint8_t slot = 1; slot <= kLastUartSlot; ++slot) {
    // Each entry keeps its own copy of slot, which is how the shared handler learns which slot's
    // port to serve.
    driver.entries[slot] = pc::RegisterNative([slot](pc::Regs&) { UartInterrupt(slot); });
  }
  InstallUartDriver();
}

void InstallUartDriver() {
  Driver() = DriverOf<UartOperations>();
}

void UartOperations::OpenPortAsFound(SerialPort*& port, uint8_t comNumber, uint16_t inSize,
                                     uint16_t outSize) {
  SetCommStatus(Status::Success);
  port = nullptr;
  if (comNumber >= kUartComs) {
    SetCommStatus(Status::NoUart);  // no address is known for it
    return;
  }
  if (!InRange(inSize, kMinBufferSize, kMaxBufferSize) ||
      !InRange(outSize, kMinBufferSize, kMaxBufferSize)) {
    SetCommStatus(Status::BadBufferSize);
    return;
  }
  void* record = nullptr;
  if (!AllocBlock(record, sizeof(SerialPort))) {
    SetCommStatus(Status::NoMemory);
    return;
  }
  SerialPort* p = new (record) SerialPort();
  p->InSize = inSize;
  p->OutSize = outSize;
  void* in = nullptr;
  void* out = nullptr;
  const bool gotIn = AllocBlock(in, inSize);
  p->InBuffer = static_cast<uint8_t*>(in);
  const bool gotOut = gotIn && AllocBlock(out, outSize);
  p->OutBuffer = static_cast<uint8_t*>(out);
  if (!gotOut) {
    Release(p);
    SetCommStatus(Status::NoMemory);
    return;
  }
  if (comNumber == 2 || comNumber == 3) ApplyAddressRule(comNumber);
  p->BaseAddress = driver.Base[comNumber];
  p->Vector = driver.Vector[comNumber];
  p->ComNumber = comNumber;
  if (DetectUart(p->BaseAddress, true) == UartKind::None) {
    Release(p);
    SetCommStatus(Status::NoUart);
    return;
  }
  SaveUart(p->BaseAddress, p->SavedState);
  const uint8_t slot = FreeRegistrySlot(1, kLastUartSlot);
  uint8_t interruptSlot = 0;
  for (uint8_t s = 1; s <= kLastUartSlot && !interruptSlot; ++s) {
    if (!driver.interruptSlots[s]) interruptSlot = s;
  }
  if (!slot || !interruptSlot) {
    Release(p);
    SetCommStatus(Status::NoFreeSlot);
    return;
  }
  p->RegistrySlot = slot;
  p->InterruptSlot = interruptSlot;
  Ports().PortRegistry[slot] = p;
  driver.interruptSlots[interruptSlot] = true;

  p->InHead = p->InTail = p->InBuffer;
  p->InEnd = p->InBuffer + inSize;
  p->OutHead = p->OutTail = p->OutBuffer;
  p->OutEnd = p->OutBuffer + outSize;
  p->Options = PortOptions::UartDefault;
  p->TransmitterIdle = true;
  p->BufferedTransmit = true;
  p->BufferInspectable = true;
  p->TransmitInterruptArmed = false;
  p->CloseProc = &UartOperations::ClosePort;
  p->ErrorProc = &IgnoreError;
  p->ErrorData = nullptr;
  p->AbortCheck = &NeverAbort;
  p->Is8250B = DetectUart(p->BaseAddress, false) == UartKind::U8250B;

  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  UartOperations::GetLine(*p, baud, parity, dataBits, stopBits, true);
  p->LineControlShadow = 0;
  bool dtr, rts;
  UartOperations::GetModemLines(*p, dtr, rts);
  p->Irq = driver.Irq[comNumber];
  UartOperations::SuspendPort(*p, false);
  UartOperations::ResumePort(*p, true);
  port = p;
}

void UartOperations::OpenPort(SerialPort*& port, uint8_t comNumber, int32_t baud, uint8_t parity,
                              uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                              uint16_t options) {
  UartOperations::OpenPortAsFound(port, comNumber, inSize, outSize);
  if (GetCommStatus() != Status::Success) return;
  UartOperations::SetLine(*port, baud, parity, dataBits, stopBits);
  if (GetCommStatus() != Status::Success) {
    const uint16_t code = GetCommStatus();
    UartOperations::SuspendPort(*port, true);
    Release(port);
    SetCommStatus(code);
    return;
  }
  port->Options = options | (port->Options & PortOptions::SecondPic);
  if (port->Options & PortOptions::RaiseOnOpen) {
    port->ModemControlShadow |= uart::Mcr::Dtr | uart::Mcr::Rts;
    UartOperations::SetModemLines(*port, true, true);
  } else {
    UartOperations::SetModemLines(*port, false, false);
  }
}

void UartOperations::ClosePort(SerialPort*& port) {
  SetCommStatus(Status::Success);
  if (!port) return;
  SerialPort& p = *port;
  UartOperations::SuspendPort(p, false);
  if (p.Options & PortOptions::RestoreOnClose) {
    RestoreUart(p.BaseAddress, p.SavedState);
  } else {
    pc::SetIntVec(p.Vector, p.SavedState.Vector);
    p.ModemControlShadow &= ~uart::Mcr::Out2;
    Out(p.BaseAddress, uart::Reg::Mcr, p.ModemControlShadow);
  }
  if (p.Options & PortOptions::DropOnClose) Out(p.BaseAddress, uart::Reg::Mcr, 0);
  ClearPending(p.BaseAddress);
  Release(port);
}

void UartOperations::ResumePort(SerialPort& p, bool installHandler) {
  InterruptsOff off;
  const uint16_t base = p.BaseAddress;
  p.InterruptEnableShadow = IerIdle;
  Out(base, uart::Reg::Ier, 0);
  Out(base, uart::Reg::Ier, IerIdle);
  p.LineStatusShadow = In(base, uart::Reg::Lsr);
  p.ModemStatusShadow = In(base, uart::Reg::Msr);
  In(base, uart::Reg::Data);
  In(base, uart::Reg::Iir);
  p.Irq = driver.Irq[p.ComNumber];
  if (p.Irq < 8) {
    p.Options &= ~PortOptions::SecondPic;
  } else {
    p.Options |= PortOptions::SecondPic;
  }
  if (installHandler) pc::SetIntVec(p.Vector, driver.entries[p.InterruptSlot]);
  const uint16_t maskPort = pc::pic::MaskPortOfIrq(p.Irq);
  Out(0, maskPort, In(0, maskPort) & ~MaskBit(p.Irq));
  if (p.Irq >= 8)
    Out(0, pc::pic::kMasterMaskPort,
        In(0, pc::pic::kMasterMaskPort) & ~(1 << pc::pic::kCascadeIrq));
  p.ModemControlShadow = In(base, uart::Reg::Mcr) | uart::Mcr::Out2;
  Out(base, uart::Reg::Mcr, p.ModemControlShadow);
  p.TransmitterIdle = true;
  p.TransmitInterruptArmed = false;
}

void UartOperations::SuspendPort(SerialPort& p, bool restoreVector) {
  InterruptsOff off;
  const uint16_t base = p.BaseAddress;
  p.ModemControlShadow &= ~uart::Mcr::Out2;
  Out(base, uart::Reg::Mcr, p.ModemControlShadow);
  Out(base, uart::Reg::Ier, 0);
  ClearPending(base);
  const uint16_t maskPort = pc::pic::MaskPortOfIrq(p.Irq);
  Out(0, maskPort, In(0, maskPort) | MaskBit(p.Irq));
  if (restoreVector) pc::SetIntVec(p.Vector, p.SavedState.Vector);
}

void UartOperations::SetLine(SerialPort& p, int32_t baud, uint8_t parity, uint8_t dataBits,
                             uint8_t stopBits) {
  SetCommStatus(Status::Success);
  const uint16_t base = p.BaseAddress;
  if (baud != 0) {
    if (baud < 10 || baud > static_cast<int32_t>(pc::com::kUartClockHz)) {
      ReportError(p, Status::BadBaud);
      return;
    }
    const uint16_t divisor =
        static_cast<uint16_t>(pc::com::kUartClockHz / static_cast<uint32_t>(baud));
    {
      InterruptsOff off;
      Out(base, uart::Reg::Lcr, uart::Lcr::Dlab);
      Out(base, uart::Reg::Data, static_cast<uint8_t>(divisor));
      Out(base, uart::Reg::Ier, static_cast<uint8_t>(divisor >> 8));
      Out(base, uart::Reg::Lcr, p.LineControlShadow);
    }
    p.Baud = baud;
  }
  // Settings outside the tables are taken as their nearest meaning: parity
  // above Space as None, data bits by their low two bits, stop bits 2 or 1.
  p.LineControlShadow = static_cast<uint8_t>((parity <= Parity::Space ? kParityBits[parity] : 0) |
                                             ((dataBits - 5) & uart::Lcr::WordLength) |
                                             (stopBits == 2 ? uart::Lcr::TwoStopBits : 0));
  Out(base, uart::Reg::Lcr, p.LineControlShadow);
  p.Parity = parity;
  p.DataBits = dataBits;
  p.StopBits = stopBits;
  if (baud != 0) {
    p.LineStatusShadow = In(base, uart::Reg::Lsr);
    p.ModemStatusShadow = In(base, uart::Reg::Msr);
    In(base, uart::Reg::Data);
    In(base, uart::Reg::Iir);
  }
}

void UartOperations::GetLine(SerialPort& p, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                             uint8_t& stopBits, bool fromHardware) {
  SetCommStatus(Status::Success);
  if (fromHardware) {
    const uint16_t base = p.BaseAddress;
    uint8_t lcr, low, high;
    {
      InterruptsOff off;
      for (uint16_t i = 0; i < kTransmitterWaitReads; ++i) {
        if (In(base, uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty) break;
      }
      lcr = In(base, uart::Reg::Lcr);
      Out(base, uart::Reg::Lcr, lcr | uart::Lcr::Dlab);
      low = In(base, uart::Reg::Data);
      high = In(base, uart::Reg::Ier);
      Out(base, uart::Reg::Lcr, lcr);
    }
    const uint16_t divisor = static_cast<uint16_t>(high << 8 | low);
    p.Baud = divisor ? static_cast<int32_t>(pc::com::kUartClockHz / divisor)
                     : static_cast<int32_t>(pc::com::kUartClockHz);
    p.DataBits = static_cast<uint8_t>((lcr & uart::Lcr::WordLength) + 5);
    p.StopBits = (lcr & uart::Lcr::TwoStopBits) ? 2 : 1;
    static constexpr uint8_t kParityOf[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    p.Parity = kParityOf[(lcr >> 3) & 7];
  }
  baud = p.Baud;
  parity = p.Parity;
  dataBits = p.DataBits;
  stopBits = p.StopBits;
}

void UartOperations::SetModemLines(SerialPort& p, bool dtr, bool rts) {
  SetCommStatus(Status::Success);
  InterruptsOff off;  // the handler toggles the same shadow for flow control
  p.ModemControlShadow = static_cast<uint8_t>(uart::Mcr::Out2 | (dtr ? uart::Mcr::Dtr : 0) |
                                              (rts ? uart::Mcr::Rts : 0));
  Out(p.BaseAddress, uart::Reg::Mcr, p.ModemControlShadow);
}

void UartOperations::GetModemLines(SerialPort& p, bool& dtr, bool& rts) {
  p.ModemControlShadow = In(p.BaseAddress, uart::Reg::Mcr);
  dtr = p.ModemControlShadow & uart::Mcr::Dtr;
  rts = p.ModemControlShadow & uart::Mcr::Rts;
}

void UartOperations::SavePortState(SerialPort& p, UartSavedState& state) {
  SaveUart(p.BaseAddress, state);
}

void UartOperations::RestorePortState(SerialPort& p, const UartSavedState& state) {
  RestoreUart(p.BaseAddress, state);
  p.LineStatusShadow = In(p.BaseAddress, uart::Reg::Lsr);
  p.ModemStatusShadow = In(p.BaseAddress, uart::Reg::Msr);
  In(p.BaseAddress, uart::Reg::Data);
  In(p.BaseAddress, uart::Reg::Iir);
}

void UartOperations::SetUartAddress(uint8_t comNumber, uint16_t base, uint8_t irq, uint8_t vector) {
  SetCommStatus(Status::Success);
  if (comNumber >= kUartComs) return;  // no table entry to change
  if (base) driver.Base[comNumber] = base;
  if (irq) {
    driver.Irq[comNumber] = irq;
    if (!vector) driver.Vector[comNumber] = pc::pic::VectorOfIrq(irq);
  }
  if (vector) {
    driver.Vector[comNumber] = vector;
    if (!irq) driver.Irq[comNumber] = pc::pic::IrqOfVector(vector);
  }
  if (comNumber == 2 || comNumber == 3) driver.ComAddressRule = AddressRule::AsSet;
}

}  // namespace serial
