/*
 * Answers int 14h for serial ports with interrupt-driven buffering. Call sorts each request:
 * console and timer functions need no port, calls for ports the driver does not hold go to the
 * previous handler, and the rest reach ServePort. Input travels from Interrupt through ServiceUart
 * and Received into the port's in ring, where the read functions take it. Output is queued in the
 * out ring and moved to the UART by Transmitter, called after queuing and again from interrupts.
 * Init must make a port active first, and Deinit gives its interrupt back.
 */
#include "pc/fossil.h"

#include <algorithm>

#include "pc/abi/bda.h"
#include "pc/abi/com.h"
#include "pc/abi/vectors.h"
#include "pc/bios_serial.h"
#include "pc/comports.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/portbus.h"
#include "pc/uart.h"

namespace pc {

namespace {

// Where programs look for a FOSSIL: the entry point of int 14h + 6 holds the
// signature, + 8 the highest function.
constexpr uint16_t kSignatureAt = 6;
constexpr uint16_t kHighestAt = 8;
// The driver's name, in ROM below the native handlers.
constexpr uint16_t kIdentOffset = 0x0F00;
constexpr char kIdent[] = "DoorPC resident FOSSIL driver";
constexpr uint8_t kDriverRevision = 1;

constexpr uint8_t kFifoSetup =
    uart::Fcr::Enable | uart::Fcr::ResetReceive | uart::Fcr::ResetTransmit | uart::Fcr::Trigger8;
constexpr int kFifoDepth = Uart::kFifoSize;

// The input flow hold starts at three quarters full and ends at a quarter.
constexpr uint16_t kHoldLevel = Fossil::kInSize * 3 / 4;
constexpr uint16_t kResumeLevel = Fossil::kInSize / 4;

constexpr uint8_t kCtrlC = 0x03, kCtrlK = 0x0B;

// Function 07h: the timer tick interrupt, ticks a second, milliseconds a tick.
constexpr uint8_t kTicksPerSecond = 18;
// Both figures round the PC's tick of about 18.2 a second, or 54.9 ms.
constexpr uint16_t kMsPerTick = 55;

}  // namespace

// Does not test for room, and Take does not test for data: callers look at Free() or Empty()
// first.
void Fossil::Ring::Put(uint8_t b) {
  bytes_[head_] = b;
  head_ = static_cast<uint16_t>((head_ + 1) % size_);
}

uint8_t Fossil::Ring::Take() {
  const uint8_t b = bytes_[tail_];
  tail_ = static_cast<uint16_t>((tail_ + 1) % size_);
  return b;
}

Fossil::Fossil(Machine& machine) : machine_(machine) {
  Interrupts& ints = machine_.Ints();
  // Read before the vector changes below; later it would be the driver's own entry, and PassOn
  // would call back into Call.
  previous_ = ints.Vector(kSerialInt);
  entry_ = ints.RegisterNative([this](Regs& r) { Call(r); });
  // Two slots that nothing calls keep the signature bytes clear of the next
  // handler.
  ints.RegisterNative([](Regs&) {});
  ints.RegisterNative([](Regs&) {});
  Memory& mem = machine_.Mem();
  mem.Write16(FarPtr{static_cast<uint16_t>(entry_.offset + kSignatureAt), entry_.segment}.Linear(),
              fossil::kSignature);
  mem.Write8(FarPtr{static_cast<uint16_t>(entry_.offset + kHighestAt), entry_.segment}.Linear(),
             fossil::Fn::Highest);
  const uint32_t ident = FarPtr{kIdentOffset, kRomSegment}.Linear();
  for (size_t i = 0; i < sizeof kIdent; ++i) mem.Write8(ident + i, static_cast<uint8_t>(kIdent[i]));
  ints.SetVector(kSerialInt, entry_);
}

Fossil::~Fossil() = default;

uint8_t Fossil::In(Port& p, uint8_t reg) {
  return machine_.Ports().In(p.base + reg);
}
void Fossil::Out(Port& p, uint8_t reg, uint8_t value) {
  machine_.Ports().Out(p.base + reg, value);
}

Fossil::Port* Fossil::Served(uint16_t dx) {
  if (dx >= ports_.size()) return nullptr;
  Uart* uart = machine_.Com(dx);
  if (!uart || !uart->Line()) return nullptr;
  return &ports_[dx];
}

void Fossil::PassOn(Regs& r) {
  machine_.Ints().Call(previous_, r);
}

void Fossil::Call(Regs& r) {
  // Settled before DX is read as a port, since for some of these it means something else:
  // SetCursor with DX = 0C28h asks for row 12, column 40.
  switch (r.Ah()) {
    case fossil::Fn::TimerInfo:
      r.SetAl(kUserTickInt);
      r.SetAh(kTicksPerSecond);
      r.dx = kMsPerTick;
      return;
    case fossil::Fn::PeekKey:
    case fossil::Fn::ReadKey:
    case fossil::Fn::SetCursor:
    case fossil::Fn::GetCursor:
    case fossil::Fn::AnsiWrite:
    case fossil::Fn::BiosWrite:
      ServeConsole(r);
      return;
    default:
      break;
  }
  if (r.Ah() == fossil::Fn::Init && r.dx == fossil::kNoPort) {
    r.ax = fossil::kSignature;
    r.SetBl(fossil::Fn::Highest);
    r.SetBh(fossil::kRevision);
    return;
  }
  Port* p = Served(r.dx);
  if (!p) {
    PassOn(r);
    return;
  }
  if (r.Ah() == fossil::Fn::Init) {
    Init(*p, r.dx, r);
    return;
  }
  // A port is the driver's from its initialisation to its deinitialisation.
  if (!p->active) {
    PassOn(r);
    return;
  }
  ServePort(*p, r);
}

void Fossil::Init(Port& p, uint16_t dx, Regs& r) {
  // A repeated Init skips this setup, so queued data survives and the interrupt's user count
  // matches the single Deinit to come.
  if (!p.active) {
    const uint8_t model = static_cast<uint8_t>(dx);
    p = Port();
    p.uart = machine_.Com(model);
    p.base = p.uart->Base();
    p.irq = ComPlaceOf(model, machine_.Config().model).irq;
    // What the caller sent before now is kept: switching the FIFOs on
    // would empty the receiver.
    for (int i = 0; i < kFifoDepth && (In(p, uart::Reg::Lsr) & uart::Lsr::DataReady); ++i) {
      Received(p, In(p, uart::Reg::Data));
    }
    // Writing at the Iir offset reaches the FIFO control register, while reading gives the
    // interrupt identification, whose FIFO bits must all be set for the FIFOs to count as present.
    Out(p, uart::Reg::Iir, kFifoSetup);
    p.fifo = (In(p, uart::Reg::Iir) & uart::Iir::FifoEnabled) == uart::Iir::FifoEnabled;
    if (!p.fifo) Out(p, uart::Reg::Iir, 0);
    In(p, uart::Reg::Lsr);
    In(p, uart::Reg::Msr);
    In(p, uart::Reg::Iir);
    // Interrupt passes over inactive ports, so this precedes the hook, and the hook precedes
    // enabling the UART's interrupt sources.
    p.active = true;
    HookIrq(p.irq);
    Out(p, uart::Reg::Ier,
        uart::Ier::ReceivedData | uart::Ier::TransmitEmpty | uart::Ier::LineStatus |
            uart::Ier::ModemStatus);
  }
  // Initialising raises DTR; RTS follows, being the input hold line.
  Out(p, uart::Reg::Mcr,
      static_cast<uint8_t>(uart::Mcr::Dtr | (p.rtsHeld ? 0 : uart::Mcr::Rts) | uart::Mcr::Out2));
  p.hasCtrlCFlag = r.bx == fossil::kCtrlCFlag;
  if (p.hasCtrlCFlag) p.ctrlCFlag = FarPtr{r.cx, r.es};
  r.ax = fossil::kSignature;
  r.SetBl(fossil::Fn::Highest);
  r.SetBh(fossil::kRevision);
}

void Fossil::Deinit(Port& p) {
  // DTR stays as it is; the UART stops interrupting.
  Out(p, uart::Reg::Ier, 0);
  Out(p, uart::Reg::Mcr, In(p, uart::Reg::Mcr) & ~uart::Mcr::Out2);
  if (p.fifo) Out(p, uart::Reg::Iir, 0);
  // The uart pointer and the out ring stay, so PushOut can still send what is queued; the next
  // Init clears them.
  p.active = false;
  UnhookIrq(p.irq);
}

void Fossil::HookIrq(uint8_t irq) {
  IrqHook& h = hooks_[irq];
  // Ports may share a line, as COM1 and COM3 commonly do: only the first user hooks and unmasks
  // it, and only the last one out restores it.
  if (h.users++ > 0) return;
  Interrupts& ints = machine_.Ints();
  if (h.handler.IsNull())
    h.handler = ints.RegisterNative([this, irq](Regs& r) { Interrupt(irq, r); });
  const uint8_t vector = pic::VectorOfIrq(irq);
  h.saved = ints.Vector(vector);
  ints.SetVector(vector, h.handler);
  const uint16_t maskPort = pic::MaskPortOfIrq(irq);
  // The bit counts within one controller: IRQ 10 gives 1 << 2, or 04h, on the second one's mask.
  const uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
  const uint8_t mask = machine_.Ports().In(maskPort);
  h.wasMasked = mask & bit;
  machine_.Ports().Out(maskPort, mask & ~bit);
}

void Fossil::UnhookIrq(uint8_t irq) {
  IrqHook& h = hooks_[irq];
  if (--h.users > 0) return;
  machine_.Ints().SetVector(pic::VectorOfIrq(irq), h.saved);
  if (h.wasMasked) {
    const uint16_t maskPort = pic::MaskPortOfIrq(irq);
    machine_.Ports().Out(maskPort, machine_.Ports().In(maskPort) | (1 << (irq & 7)));
  }
}

void Fossil::Interrupt(uint8_t irq, Regs& r) {
  bool served = false;
  for (Port& p : ports_) {
    // The |= does not short-circuit: every active port on the line is serviced, even after one has
    // answered.
    if (p.active && p.irq == irq) served |= ServiceUart(p);
  }
  if (!served) {
    // Another card on the shared line: its own handler ends the interrupt.
    machine_.Ints().Call(hooks_[irq].saved, r);
    return;
  }
  // IRQs 8 to 15 arrive through the slave controller and the master, so both need the end of
  // interrupt.
  if (irq >= 8) machine_.Ports().Out(pic::kSlavePort, pic::kNonSpecificEoi);
  machine_.Ports().Out(pic::kMasterPort, pic::kNonSpecificEoi);
}

// Repeats until the UART reports nothing pending, since several causes can wait behind one
// interrupt. The result tells Interrupt whether this port had any cause at all.
bool Fossil::ServiceUart(Port& p) {
  bool any = false;
  for (;;) {
    const uint8_t id = In(p, uart::Reg::Iir) & uart::Iir::Id;
    if (id & uart::Iir::NonePending) return any;
    any = true;
    switch (id) {
      case uart::Iir::LineStatus:
        In(p, uart::Reg::Lsr);
        break;
      case uart::Iir::ReceivedData:
      case uart::Iir::Timeout:
        while (In(p, uart::Reg::Lsr) & uart::Lsr::DataReady) Received(p, In(p, uart::Reg::Data));
        break;
      // Reading the identification has already cleared this cause, so the loop ends even if
      // Transmitter has nothing to send.
      case uart::Iir::TransmitEmpty:
        Transmitter(p);
        break;
      default:  // modem status: CTS may be back
        In(p, uart::Reg::Msr);
        Transmitter(p);
        break;
    }
  }
}

// With ObeyXoff on, XON and XOFF are acted on here and do not reach the ring. Other bytes are
// checked for break and Ctrl-C before the room test, so these are noticed even when the byte
// itself is lost to a full ring.
void Fossil::Received(Port& p, uint8_t byte) {
  if (p.flow & fossil::Flow::ObeyXoff) {
    if (byte == kXoff) {
      p.xoffReceived = true;
      return;
    }
    if (byte == kXon) {
      p.xoffReceived = false;
      Transmitter(p);
      return;
    }
  }
  if (p.breakCheck && (byte == kCtrlC || byte == kCtrlK)) p.breakSeen = true;
  if (p.hasCtrlCFlag && byte == kCtrlC) {
    const uint32_t at = p.ctrlCFlag.Linear();
    machine_.Mem().Write8(at, static_cast<uint8_t>(machine_.Mem().Read8(at) + 1));
  }
  if (p.in.Free() == 0) {
    p.overrun = true;
    return;
  }
  p.in.Put(byte);
  if (p.in.Count() < kHoldLevel) return;
  if ((p.flow & fossil::Flow::CtsRts) && !p.rtsHeld) SetRts(p, false);
  if ((p.flow & fossil::Flow::SendXoff) && !p.xoffSent) {
    p.xoffSent = true;
    p.flowCharDue = kXoff;
    Transmitter(p);
  }
}

// Runs after input leaves the ring; without it a held sender would not be released by reading.
void Fossil::Consumed(Port& p) {
  if (p.in.Count() > kResumeLevel) return;
  if (p.rtsHeld) SetRts(p, true);
  if (p.xoffSent) {
    p.xoffSent = false;
    p.flowCharDue = kXon;
    Transmitter(p);
  }
}

void Fossil::SetRts(Port& p, bool on) {
  p.rtsHeld = !on;
  const uint8_t mcr = In(p, uart::Reg::Mcr);
  Out(p, uart::Reg::Mcr, on ? (mcr | uart::Mcr::Rts) : (mcr & ~uart::Mcr::Rts));
}

// Can be called at any time: a busy UART makes it return, and the transmitter-empty interrupt
// brings it back. When CTS holds the data, the modem status interrupt does.
void Fossil::Transmitter(Port& p) {
  if (!(In(p, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty)) return;
  int room = p.fifo ? kFifoDepth : 1;
  // A flow character goes ahead of the data and past every hold.
  if (p.flowCharDue) {
    Out(p, uart::Reg::Data, p.flowCharDue);
    // Zero stands for none due. Without FIFOs room then drops to 0, and the data waits for the
    // next empty transmitter.
    p.flowCharDue = 0;
    --room;
  }
  if (p.transmitStopped || p.xoffReceived) return;
  if ((p.flow & fossil::Flow::CtsRts) && !(In(p, uart::Reg::Msr) & uart::Msr::Cts)) return;
  for (; room > 0 && !p.out.Empty(); --room) Out(p, uart::Reg::Data, p.out.Take());
}

// Unlike Transmitter, sends past XOFF, CTS and the transmit stop, and also for ports already
// deinitialised. Returns whether bytes remain on a port whose line is up; queues of a dropped line
// do not count.
bool Fossil::PushOut() {
  bool left = false;
  for (Port& p : ports_) {
    if (!p.uart || p.out.Empty() || !p.uart->LineUp()) continue;
    if (In(p, uart::Reg::Lsr) & uart::Lsr::HoldingEmpty) {
      for (int room = p.fifo ? kFifoDepth : 1; room > 0 && !p.out.Empty(); --room) {
        Out(p, uart::Reg::Data, p.out.Take());
      }
    }
    left = left || !p.out.Empty();
  }
  return left;
}

void Fossil::SetLine(Port& p, uint8_t settings) {
  const uint32_t divisor = com::kUartClockHz / fossil::kRates[settings >> fossil::Line::RateShift];
  uint8_t lcr = settings & fossil::Line::StopAndLength;
  const uint8_t parity = settings & fossil::Line::ParityMask;
  if (parity == fossil::Line::ParityOdd) lcr |= uart::Lcr::ParityEnable;
  if (parity == fossil::Line::ParityEven) lcr |= uart::Lcr::ParityEnable | uart::Lcr::EvenParity;
  // While Dlab is set, the Data and Ier offsets address the divisor's low and high bytes: 9600
  // baud is 115200 / 9600 = 12, sent as 0Ch and 00h. The last write clears Dlab, or later data
  // writes would change the speed.
  Out(p, uart::Reg::Lcr, uart::Lcr::Dlab);
  Out(p, uart::Reg::Data, static_cast<uint8_t>(divisor));
  Out(p, uart::Reg::Ier, static_cast<uint8_t>(divisor >> 8));
  Out(p, uart::Reg::Lcr, lcr);
}

uint8_t Fossil::LineSettings(Port& p) {
  // A divisor of 0 counts as 65536 in the UART, and this also avoids dividing by zero.
  const uint32_t divisor = p.uart->Divisor() ? p.uart->Divisor() : 65536;
  const uint32_t baud = com::kUartClockHz / divisor;
  // A speed above the table's reads as its fastest.
  uint8_t code = 1;
  for (uint8_t c = 0; c < 8; ++c) {
    if (fossil::kRates[c] == baud) code = c;
  }
  const uint8_t lcr = p.uart->LineControl();
  uint8_t parity = 0;
  if (lcr & uart::Lcr::ParityEnable)
    parity = (lcr & uart::Lcr::EvenParity) ? fossil::Line::ParityEven : fossil::Line::ParityOdd;
  return static_cast<uint8_t>(code << fossil::Line::RateShift | parity |
                              (lcr & fossil::Line::StopAndLength));
}

uint16_t Fossil::Status(Port& p) {
  uint16_t s = fossil::Status::AlwaysSet | (In(p, uart::Reg::Msr) & fossil::Status::ModemLines);
  if (!p.in.Empty()) s |= fossil::Status::InputReady;
  if (p.overrun) s |= fossil::Status::InputOverrun;
  p.overrun = false;
  if (p.out.Free() > 0) s |= fossil::Status::OutputRoom;
  // Empty means sent: the ring and the UART's own registers must both be done.
  if (p.out.Empty() && (In(p, uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty))
    s |= fossil::Status::OutputEmpty;
  // Reading the modem status may have eaten a CTS change: look again.
  Transmitter(p);
  return s;
}

void Fossil::FillInfo(Port* p, Regs& r) {
  uint8_t info[fossil::Info::Length] = {};
  auto word = [&info](uint16_t at, uint16_t v) {
    info[at] = static_cast<uint8_t>(v);
    info[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  word(fossil::Info::Size, fossil::Info::Length);
  info[fossil::Info::Major] = fossil::kRevision;
  info[fossil::Info::Minor] = kDriverRevision;
  word(fossil::Info::Ident, kIdentOffset);
  word(fossil::Info::Ident + 2, kRomSegment);
  word(fossil::Info::InSize, Fossil::kInSize);
  word(fossil::Info::InFree, p->in.Free());
  word(fossil::Info::OutSize, Fossil::kOutSize);
  word(fossil::Info::OutFree, p->out.Free());
  Memory& mem = machine_.Mem();
  info[fossil::Info::Columns] = static_cast<uint8_t>(mem.Read16(bda::At(bda::VideoColumns)));
  const uint8_t rows = mem.Read8(bda::At(bda::VideoRowsMinusOne));
  // The BIOS keeps rows minus one, so 24 gives 25; 0 is taken as unset and also gives 25.
  info[fossil::Info::Rows] = static_cast<uint8_t>(rows ? rows + 1 : 25);
  info[fossil::Info::Rate] = LineSettings(*p);
  const uint16_t n = std::min<uint16_t>(r.cx, fossil::Info::Length);
  for (uint16_t i = 0; i < n; ++i) {
    mem.Write8(FarPtr{static_cast<uint16_t>(r.di + i), r.es}.Linear(), info[i]);
  }
  r.ax = n;
}

void Fossil::ServeConsole(Regs& r) {
  Interrupts& ints = machine_.Ints();
  // A register set of its own, so the calls below change only those of the caller's registers that
  // are copied back.
  Regs c;
  switch (r.Ah()) {
    case fossil::Fn::PeekKey:
      c.SetAh(0x01);
      ints.Raise(kKeyboardInt, c);
      r.ax = c.Zero() ? 0xFFFF : c.ax;
      break;
    case fossil::Fn::ReadKey:
      c.SetAh(0x00);
      ints.Raise(kKeyboardInt, c);
      r.ax = c.ax;
      break;
    case fossil::Fn::SetCursor:
      c.SetAh(0x02);
      c.SetBh(machine_.Mem().Read8(bda::At(bda::ActivePage)));
      c.dx = r.dx;
      ints.Raise(kVideoInt, c);
      break;
    case fossil::Fn::GetCursor:
      c.SetAh(0x03);
      c.SetBh(machine_.Mem().Read8(bda::At(bda::ActivePage)));
      ints.Raise(kVideoInt, c);
      r.dx = c.dx;
      break;
    case fossil::Fn::AnsiWrite:
      // Through DOS, so that a console driver's ANSI handling sees it.
      c.SetAh(0x02);
      c.SetDl(r.Al());
      ints.Raise(kDosInt, c);
      break;
    case fossil::Fn::BiosWrite:
      c.SetAh(0x0E);
      c.SetAl(r.Al());
      c.SetBh(machine_.Mem().Read8(bda::At(bda::ActivePage)));
      ints.Raise(kVideoInt, c);
      break;
  }
}

void Fossil::ServePort(Port& p, Regs& r) {
  Memory& mem = machine_.Mem();
  switch (r.Ah()) {
    case fossil::Fn::SetLine:
      SetLine(p, r.Al());
      r.ax = Status(p);
      break;
    case fossil::Fn::Transmit:
      // Room appears during the wait as interrupts run Transmitter, so a held line keeps the
      // caller here.
      WaitInService(machine_, [&] { return p.out.Free() > 0; });
      p.out.Put(r.Al());
      Transmitter(p);
      r.ax = Status(p);
      break;
    case fossil::Fn::Receive:
      WaitInService(machine_, [&] { return !p.in.Empty(); });
      r.ax = p.in.Take();
      Consumed(p);
      break;
    case fossil::Fn::Status:
      r.ax = Status(p);
      break;
    case fossil::Fn::Deinit:
      Deinit(p);
      break;
    case fossil::Fn::Dtr: {
      const uint8_t mcr = In(p, uart::Reg::Mcr);
      Out(p, uart::Reg::Mcr, r.Al() ? (mcr | uart::Mcr::Dtr) : (mcr & ~uart::Mcr::Dtr));
      break;
    }
    case fossil::Fn::FlushOutput:
      WaitInService(machine_, [&] {
        // Tried again at each check, so output moves on once a hold is lifted. An empty ring alone
        // is not enough: the last byte must have left the UART.
        Transmitter(p);
        return p.out.Empty() && (In(p, uart::Reg::Lsr) & uart::Lsr::TransmitterEmpty);
      });
      break;
    case fossil::Fn::PurgeOutput:
      p.out.Clear();
      break;
    case fossil::Fn::PurgeInput:
      p.in.Clear();
      p.overrun = false;
      // With no bytes left to read, a hold on the sender has to be lifted here.
      Consumed(p);
      break;
    case fossil::Fn::TransmitNoWait:
      if (p.out.Free() == 0) {
        r.ax = 0;
        break;
      }
      p.out.Put(r.Al());
      Transmitter(p);
      r.ax = 1;
      break;
    case fossil::Fn::PeekInput:
      // FFFFh cannot be mistaken for data, as a queued byte gives at most 00FFh.
      r.ax = p.in.Empty() ? 0xFFFF : p.in.Front();
      break;
    case fossil::Fn::FlowControl:
      p.flow = r.Al() & fossil::Flow::Known;
      // Received no longer looks for XON once this is off, so an old XOFF would go on stopping the
      // output.
      if (!(p.flow & fossil::Flow::ObeyXoff)) p.xoffReceived = false;
      if (!(p.flow & fossil::Flow::CtsRts) && p.rtsHeld) SetRts(p, true);
      // The other side is still paused by an XOFF from here and needs an XON to go on.
      if (!(p.flow & fossil::Flow::SendXoff) && p.xoffSent) {
        p.xoffSent = false;
        p.flowCharDue = kXon;
      }
      Transmitter(p);
      break;
    case fossil::Fn::BreakCheck:
      p.breakCheck = r.Al() & 0x01;
      p.transmitStopped = r.Al() & 0x02;
      r.ax = p.breakSeen ? 1 : 0;
      p.breakSeen = false;
      Transmitter(p);
      break;
    case fossil::Fn::ReadBlock: {
      uint16_t n = 0;
      for (; n < r.cx && !p.in.Empty(); ++n) {
        mem.Write8(FarPtr{static_cast<uint16_t>(r.di + n), r.es}.Linear(), p.in.Take());
      }
      Consumed(p);
      r.ax = n;
      break;
    }
    case fossil::Fn::WriteBlock: {
      uint16_t n = 0;
      // Takes what fits without waiting: CX = 500 with room for 200 queues 200 and returns AX =
      // 200, leaving the rest to the caller.
      for (; n < r.cx && p.out.Free() > 0; ++n) {
        p.out.Put(mem.Read8(FarPtr{static_cast<uint16_t>(r.di + n), r.es}.Linear()));
      }
      Transmitter(p);
      r.ax = n;
      break;
    }
    case fossil::Fn::Break: {
      const uint8_t lcr = In(p, uart::Reg::Lcr);
      Out(p, uart::Reg::Lcr, r.Al() ? (lcr | uart::Lcr::Break) : (lcr & ~uart::Lcr::Break));
      break;
    }
    case fossil::Fn::DriverInfo:
      FillInfo(&p, r);
      break;
    default:
      break;  // not offered: registers as they were
  }
}

}  // namespace pc
