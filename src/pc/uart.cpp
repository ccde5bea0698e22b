// The 8250 family, after National Semiconductor's data sheets for the
// INS8250B, the NS16450 and the PC16550D (the 16550A), and the IBM PC AT
// Technical Reference for the serial adapter around the chip. Which quirk
// belongs to which part:
// - all: the divisor latch at offsets 0 and 1 while LCR's DLAB is set; a
//   transmit interrupt ends when IIR is read showing it; an unread byte is
//   overwritten and flagged as an overrun; a break holds the line spacing
//   and the byte sent meanwhile is lost; loopback wires RTS to CTS, DTR to
//   DSR, OUT1 to RI and OUT2 to DCD and holds the real outputs inactive; RI
//   flags its trailing edge only.
// - the adapter, not the chip: OUT2 gates the interrupt line to the PIC.
// - 8250B: no scratch register (its reads float high).
// - 16450: the scratch register; FCR writes are ignored.
// - 16550: FCR is taken, but its FIFOs do not work: IIR bits 7-6 read 10b
//   and the chip goes on a byte at a time.
// - 16550A: 16-byte FIFOs with trigger levels 1, 4, 8 and 14, the character
//   timeout interrupt, IIR bits 7-6 11b; a full receive FIFO loses the byte in
//   the shift register, and a byte's errors show in LSR when it reaches the
//   top of the FIFO.
#include "pc/uart.h"

#include <algorithm>

#include "pc/abi/com.h"
#include "pc/clock.h"
#include "pc/trace_events.h"

namespace pc {

namespace {
constexpr int kTriggerLevels[4] = {1, 4, 8, 14};
constexpr int64_t kNow = 0;  // a deadline that has passed: pump at once

const char* RegisterName(uint8_t offset, bool read, bool dlab) {
  static constexpr const char* kRead[8] = {"RBR", "IER", "IIR", "LCR", "MCR", "LSR", "MSR", "SCR"};
  static constexpr const char* kWritten[8] = {"THR", "IER", "FCR", "LCR",
                                              "MCR", "LSR", "MSR", "SCR"};
  if (dlab && (offset & 7) < 2) return (offset & 7) ? "DLM" : "DLL";
  return (read ? kRead : kWritten)[offset & 7];
}
}  // namespace

Uart::Uart(PortBus& bus, Clock& clock, uint16_t base, const UartOptions& options, IrqWire irqOut,
           ActivityLine& activity)
    : bus_(bus),
      clock_(clock),
      base_(base),
      options_(options),
      irqOut_(irqOut),
      activity_(activity) {
  bus_.Map(base_, 8, this);
  Reset();
}

Uart::~Uart() {
  if (line_) line_->Flush();
  bus_.Unmap(this);
}

int64_t Uart::Now() const {
  return clock_.NowUs();
}

void Uart::Reset() {
  // Master reset leaves the divisor and the scratch register alone.
  ier_ = fcr_ = lcr_ = 0;
  fifoMode_ = false;
  lsrErrors_ = 0;
  dataReady_ = false;
  rxFifo_.clear();
  txQueue_.clear();
  shifting_ = false;
  thrPending_ = timeoutPending_ = false;
  msrDeltas_ = 0;
  WriteModemControl(0);
  msrDeltas_ = 0;
  UpdateInterrupt();
}

void Uart::Connect(std::unique_ptr<SerialLine> line) {
  if (line_) line_->Flush();
  line_ = std::move(line);
  lineSettled_ = false;
  trace::Emit<trace::Ev::UartLine>(base_, line_ ? "line connected" : "line removed");
  if (line_) {
    const bool active = !Loopback();
    line_->SetModemControl(active && (mcr_ & uart::Mcr::Dtr), active && (mcr_ & uart::Mcr::Rts));
    SendFormat();
  }
  hostDue_ = true;
  UpdateModemInputs();
  UpdateInterrupt();
}

int Uart::RxTrigger() const {
  return kTriggerLevels[(fcr_ & uart::Fcr::TriggerMask) >> 6];
}

int64_t Uart::CharTimeUs() const {
  // Start bit, data bits, parity, stop bits (1.5 for a 5-bit word), in tenths.
  const int dataBits = 5 + (lcr_ & uart::Lcr::WordLength);
  int tenths = 10 + dataBits * 10 + ((lcr_ & uart::Lcr::ParityEnable) ? 10 : 0);
  tenths += (lcr_ & uart::Lcr::TwoStopBits) ? (dataBits == 5 ? 15 : 20) : 10;
  const int64_t divisor = divisor_ ? divisor_ : 65536;
  return tenths * divisor * 1000000 / (com::kUartClockHz * 10);
}

bool Uart::ReceiverHasRoom() const {
  return FifoMode() ? static_cast<int>(rxFifo_.size()) < kFifoSize : !dataReady_;
}

uint8_t Uart::ReceiveErrors() const {
  return FifoMode() && !rxFifo_.empty() ? lsrErrors_ | rxFifo_.front().errors : lsrErrors_;
}

uint8_t Uart::LineStatusValue() const {
  uint8_t v = ReceiveErrors();
  if (FifoMode()) {
    if (!rxFifo_.empty()) v |= uart::Lsr::DataReady;
    for (size_t i = 0; i < rxFifo_.size(); ++i) {
      if (rxFifo_[i].errors) v |= uart::Lsr::FifoError;
    }
  } else if (dataReady_) {
    v |= uart::Lsr::DataReady;
  }
  if (txQueue_.empty()) {
    v |= uart::Lsr::HoldingEmpty;
    if (!shifting_) v |= uart::Lsr::TransmitterEmpty;
  }
  return v;
}

uint8_t Uart::Identify() const {
  uint8_t id = uart::Iir::NonePending;
  if ((ier_ & uart::Ier::LineStatus) && (ReceiveErrors() & uart::Lsr::Errors)) {
    id = uart::Iir::LineStatus;
  } else if ((ier_ & uart::Ier::ReceivedData) &&
             (FifoMode() ? static_cast<int>(rxFifo_.size()) >= RxTrigger() : dataReady_)) {
    id = uart::Iir::ReceivedData;
  } else if ((ier_ & uart::Ier::ReceivedData) && FifoMode() && timeoutPending_ &&
             !rxFifo_.empty()) {
    id = uart::Iir::Timeout;
  } else if ((ier_ & uart::Ier::TransmitEmpty) && thrPending_) {
    id = uart::Iir::TransmitEmpty;
  } else if ((ier_ & uart::Ier::ModemStatus) && msrDeltas_) {
    id = uart::Iir::ModemStatus;
  }
  if (fcr_ & uart::Fcr::Enable) {
    if (options_.type == UartType::U16550A) id |= uart::Iir::FifoEnabled;
    if (options_.type == UartType::U16550) id |= uart::Iir::FifoUnusable;
  }
  return id;
}

bool Uart::InterruptPending() const {
  // Identify's causes in the order a sending program meets them most.
  if ((ier_ & uart::Ier::TransmitEmpty) && thrPending_) return true;
  if ((ier_ & uart::Ier::ModemStatus) && msrDeltas_) return true;
  if (ier_ & uart::Ier::LineStatus) {
    if (ReceiveErrors() & uart::Lsr::Errors) return true;
  }
  if (!(ier_ & uart::Ier::ReceivedData)) return false;
  if (!FifoMode()) return dataReady_;
  return static_cast<int>(rxFifo_.size()) >= RxTrigger() || (timeoutPending_ && !rxFifo_.empty());
}

void Uart::UpdateInterrupt() {
  // Every change of the wire, the FIFOs or the line ends here, so this is
  // where the UART learns whether a pump could change anything.
  SetQuiet(!shifting_ && !ReceiveTimerRunning() && (!line_ || LineSettled()));
  UpdateLevel();
}

void Uart::UpdateLevel() {
  const bool level = (mcr_ & uart::Mcr::Out2) && !Loopback() && InterruptPending();
  if (level == irqLevel_) return;
  irqLevel_ = level;
  irqOut_.Set(level);
}

void Uart::Receive(uint8_t byte, uint8_t errors) {
  errors &= uart::Lsr::CharErrors;
  trace::Emit<trace::Ev::UartReceived>(base_, byte);
  if (FifoMode()) {
    if (static_cast<int>(rxFifo_.size()) >= kFifoSize) {
      lsrErrors_ |= uart::Lsr::Overrun;  // the character in the shift register is lost
    } else {
      rxFifo_.push_back({byte, errors});
    }
    timeoutPending_ = false;
    lastRxActivityUs_ = Now();
  } else {
    if (dataReady_) lsrErrors_ |= uart::Lsr::Overrun;  // the unread character is overwritten
    rbr_ = byte;
    dataReady_ = true;
    lsrErrors_ |= errors;
  }
  activity_.Changed();
  UpdateInterrupt();
}

uint8_t Uart::ReadData() {
  if (!FifoMode()) {
    if (dataReady_) activity_.InputTaken();
    dataReady_ = false;
    return rbr_;
  }
  timeoutPending_ = false;
  lastRxActivityUs_ = Now();
  if (rxFifo_.empty()) return rbr_;
  activity_.InputTaken();
  // Errors revealed at the top of the FIFO stay in the line status until read.
  lsrErrors_ |= rxFifo_.front().errors;
  rbr_ = rxFifo_.front().byte;
  rxFifo_.pop_front();
  return rbr_;
}

void Uart::StartNextCharacter(int64_t start) {
  if (shifting_ || txQueue_.empty()) return;
  shiftByte_ = txQueue_.front();
  txQueue_.pop_front();
  shifting_ = true;
  shiftDoneUs_ = options_.pace ? start + CharTimeUs() : start;
  if (txQueue_.empty()) thrPending_ = true;
}

void Uart::FinishCharacter() {
  shifting_ = false;
  if (lcr_ & uart::Lcr::Break) {
    // The line is held spacing: the character is lost in the break.
  } else if (Loopback()) {
    Receive(shiftByte_, 0);
  } else if (line_) {
    line_->Transmit(shiftByte_);
  }
  StartNextCharacter(shiftDoneUs_);
}

void Uart::WriteData(uint8_t value) {
  activity_.Changed();
  // Without pacing a character leaves when the next one needs the shift
  // register, or at the next delivery point.
  if (!options_.pace && shifting_) FinishCharacter();
  const size_t room = FifoMode() ? kFifoSize : 1;
  if (txQueue_.size() < room) {
    txQueue_.push_back(value);
  } else if (!FifoMode()) {
    txQueue_.back() = value;  // the holding register is overwritten
  }
  thrPending_ = false;
  // Only a paced character's time on the wire starts now.
  StartNextCharacter(options_.pace ? Now() : 0);
}

void Uart::WriteFifoControl(uint8_t value) {
  if (options_.type != UartType::U16550 && options_.type != UartType::U16550A) return;
  const bool wasOn = fcr_ & uart::Fcr::Enable;
  const bool on = value & uart::Fcr::Enable;
  if (wasOn != on) {
    // Switching the FIFOs on or off empties them.
    rxFifo_.clear();
    txQueue_.clear();
    dataReady_ = false;
    timeoutPending_ = false;
    if (!shifting_) thrPending_ = true;
  }
  fifoMode_ = on && options_.type == UartType::U16550A;
  if (!on) {
    fcr_ = 0;
    return;
  }
  fcr_ = value & (uart::Fcr::Enable | uart::Fcr::TriggerMask);
  if (value & uart::Fcr::ResetReceive) {
    rxFifo_.clear();
    timeoutPending_ = false;
  }
  if (value & uart::Fcr::ResetTransmit) txQueue_.clear();
}

void Uart::SendFormat() {
  if (!line_) return;
  const uint32_t divisor = divisor_ ? divisor_ : 65536;
  line_->SetFormat(com::kUartClockHz / divisor, lcr_ & ~(uart::Lcr::Dlab | uart::Lcr::Break));
}

void Uart::WriteLineControl(uint8_t value) {
  const uint8_t old = lcr_;
  lcr_ = value;
  if (((old ^ value) & uart::Lcr::Break) && line_ && !Loopback())
    line_->SetBreak(value & uart::Lcr::Break);
  if ((old ^ value) & ~(uart::Lcr::Dlab | uart::Lcr::Break)) SendFormat();
}

void Uart::WriteModemControl(uint8_t value) {
  const uint8_t old = mcr_;
  mcr_ = value & uart::Mcr::Writable;
  if (line_) {
    // In loopback the modem control outputs are held inactive.
    const auto outputs = [](uint8_t mcr) {
      return (mcr & uart::Mcr::Loop) ? 0 : (mcr & (uart::Mcr::Dtr | uart::Mcr::Rts));
    };
    if (outputs(old) != outputs(mcr_)) {
      line_->SetModemControl(mcr_ & uart::Mcr::Dtr && !Loopback(),
                             mcr_ & uart::Mcr::Rts && !Loopback());
    }
    if (((old ^ mcr_) & uart::Mcr::Loop) && (lcr_ & uart::Lcr::Break)) line_->SetBreak(!Loopback());
  }
  UpdateModemInputs();
}

bool Uart::UpdateModemInputs() {
  uint8_t lines = 0;
  if (Loopback()) {
    // The outputs are wired back: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
    if (mcr_ & uart::Mcr::Rts) lines |= uart::Msr::Cts;
    if (mcr_ & uart::Mcr::Dtr) lines |= uart::Msr::Dsr;
    if (mcr_ & uart::Mcr::Out1) lines |= uart::Msr::Ri;
    if (mcr_ & uart::Mcr::Out2) lines |= uart::Msr::Dcd;
  } else if (line_) {
    lines = line_->ModemLines() & uart::Msr::Lines;
  }
  const uint8_t changed = lines ^ msrLines_;
  if (!changed) return false;
  if (changed & uart::Msr::Cts) msrDeltas_ |= uart::Msr::DeltaCts;
  if (changed & uart::Msr::Dsr) msrDeltas_ |= uart::Msr::DeltaDsr;
  if (changed & uart::Msr::Dcd) msrDeltas_ |= uart::Msr::DeltaDcd;
  if ((changed & uart::Msr::Ri) && !(lines & uart::Msr::Ri)) msrDeltas_ |= uart::Msr::TrailingRi;
  activity_.Changed();
  if (changed & uart::Msr::Dcd) {
    trace::Emit<trace::Ev::CarrierChanged>(base_, (lines & uart::Msr::Dcd) ? "up" : "down");
  }
  msrLines_ = lines;
  return true;
}

uint8_t Uart::Read(uint8_t offset) {
  uint8_t value = 0xFF;
  // A read that clears nothing leaves the interrupt output as it was: a
  // sending handler's polls of the status registers cost no new look.
  bool cleared = true;
  switch (offset & 7) {
    case uart::Reg::Data:
      if (lcr_ & uart::Lcr::Dlab) {
        value = static_cast<uint8_t>(divisor_);
        cleared = false;
      } else {
        value = ReadData();
      }
      break;
    case uart::Reg::Ier:
      value = (lcr_ & uart::Lcr::Dlab) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
      cleared = false;
      break;
    case uart::Reg::Iir:
      value = Identify();
      // Reading the identification of a transmit interrupt clears it.
      cleared = (value & uart::Iir::Id) == uart::Iir::TransmitEmpty;
      if (cleared) thrPending_ = false;
      break;
    case uart::Reg::Lcr:
      value = lcr_;
      cleared = false;
      break;
    case uart::Reg::Mcr:
      value = mcr_;
      cleared = false;
      break;
    case uart::Reg::Lsr:
      value = LineStatusValue();
      cleared = lsrErrors_ != 0;
      lsrErrors_ = 0;
      if (FifoMode() && !rxFifo_.empty() && rxFifo_.front().errors) {
        rxFifo_.front().errors = 0;
        cleared = true;
      }
      break;
    case uart::Reg::Msr:
      value = msrLines_ | msrDeltas_;
      cleared = msrDeltas_ != 0;
      msrDeltas_ = 0;
      break;
    case uart::Reg::Scratch:
      // The 8250B has no scratch register: the bus floats.
      value = options_.type == UartType::U8250B ? 0xFF : scratch_;
      cleared = false;
      break;
  }
  if ((offset & 7) == uart::Reg::Data && cleared) {
    UpdateInterrupt();
  } else if (cleared) {
    UpdateLevel();  // a status read moves nothing a pump could
  }
  if (trace::Wanted<trace::Ev::UartIn>()) TraceAccess(offset, true, value);
  return value;
}

void Uart::TraceAccess(uint8_t offset, bool read, uint8_t value) const {
  const char* name = RegisterName(offset, read, lcr_ & uart::Lcr::Dlab);
  if (read) {
    trace::Emit<trace::Ev::UartIn>(base_, name, value);
  } else {
    trace::Emit<trace::Ev::UartOut>(base_, name, value);
  }
}

void Uart::Write(uint8_t offset, uint8_t value) {
  if (trace::Wanted<trace::Ev::UartOut>()) TraceAccess(offset, false, value);
  switch (offset & 7) {
    case uart::Reg::Data:
      if (lcr_ & uart::Lcr::Dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        SendFormat();
      } else {
        WriteData(value);
      }
      break;
    case uart::Reg::Ier:
      if (lcr_ & uart::Lcr::Dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        SendFormat();
      } else {
        value &= uart::Ier::Writable;
        // Enabling the transmit interrupt while the holding register is
        // empty raises it at once; disabling it drops what was pending.
        if ((value & uart::Ier::TransmitEmpty) && !(ier_ & uart::Ier::TransmitEmpty) &&
            txQueue_.empty()) {
          thrPending_ = true;
        }
        if (!(value & uart::Ier::TransmitEmpty)) thrPending_ = false;
        const bool enables = value & ~ier_;
        ier_ = value;
        // The wire and the line are as they were; and a line that is down
        // stays down while no cause is enabled anew.
        if (irqLevel_ || enables) UpdateLevel();
        return;
      }
      break;
    case uart::Reg::Iir:
      WriteFifoControl(value);
      break;
    case uart::Reg::Lcr:
      WriteLineControl(value);
      break;
    case uart::Reg::Mcr:
      WriteModemControl(value);
      break;
    case uart::Reg::Scratch:
      scratch_ = value;
      return;
    default:
      break;  // line and modem status are read-only
  }
  UpdateInterrupt();
}

uint8_t Uart::In(uint16_t port) {
  return Read(static_cast<uint8_t>(port - base_));
}
void Uart::Out(uint16_t port, uint8_t value) {
  Write(static_cast<uint8_t>(port - base_), value);
}

void Uart::FeedReceiver(int64_t now) {
  if (!line_ || Loopback()) return;
  uint8_t byte, errors;
  if (options_.pace) {
    // One character per character time; without room it overruns.
    if (nextRxUs_ < now - CharTimeUs()) nextRxUs_ = now;
    while (nextRxUs_ <= now && line_->Take(byte, errors)) {
      Receive(byte, errors);
      nextRxUs_ += CharTimeUs();
    }
    return;
  }
  // Without pacing the wire waits for room, and a burst on a quiet wire
  // fills what room there is at once; but while the wire has more, the
  // receiver assembles one character per character time: a handler that
  // empties the FIFO ends its pass however much the host has waiting, and
  // flow control can act. A FIFO below its trigger level times out as soon
  // as nothing more is coming.
  if (wireWaiting_) {
    while (nextRxUs_ <= now && line_->Pending()) {
      if (!ReceiverHasRoom()) {
        nextRxUs_ = now;  // the character waits on the wire, the next one behind it
        break;
      }
      line_->Take(byte, errors);
      Receive(byte, errors);
      nextRxUs_ += CharTimeUs();
    }
  } else {
    while (ReceiverHasRoom() && line_->Take(byte, errors)) Receive(byte, errors);
    nextRxUs_ = now + CharTimeUs();
  }
  wireWaiting_ = line_->Pending();
  if (!wireWaiting_ && FifoMode() && !rxFifo_.empty()) timeoutPending_ = true;
}

void Uart::UpdateTimeout(int64_t now) {
  if (!options_.pace || !FifoMode() || rxFifo_.empty() || timeoutPending_) return;
  if (now - lastRxActivityUs_ >= 4 * CharTimeUs()) timeoutPending_ = true;
}

bool Uart::ReceiveTimerRunning() const {
  return options_.pace && FifoMode() && !rxFifo_.empty() && !timeoutPending_;
}

bool Uart::ReceiverSettled() const {
  if (options_.pace || wireWaiting_ || (line_ && line_->Pending())) return false;
  return !FifoMode() || rxFifo_.empty() || timeoutPending_;
}

void Uart::Pump() {
  const bool quiet = Quiet();
  if (quiet && !line_) return;
  bool moved = false;
  const bool thrWas = thrPending_;
  // Without pacing a character leaves at the next delivery point, whatever the time.
  if (!options_.pace) {
    for (; shifting_; moved = true) FinishCharacter();
  }
  // A program that polls the UART or sends a screenful passes many delivery
  // points where nothing is on the wire: only the modem lines can move then,
  // and the clock that says when the host is due is read at every few (at
  // each pump of a quiet one, which comes every few delivery points).
  if (LineSettled()) {
    // Characters leaving a settled line change the transmitter, and the
    // interrupt output only when the next one moved up behind them.
    if (moved) {
      SetQuiet(!shifting_ && !ReceiveTimerRunning());
      if (thrPending_ != thrWas) UpdateLevel();
    }
    if ((!quiet && ++settledPumps_ % kClockEvery != 0) || Now() < nextHostUs_) return;
  } else if (!hostDue_ && ReceiverSettled() && ++settledPumps_ % kClockEvery != 0) {
    if (UpdateModemInputs() || moved) UpdateInterrupt();
    if (line_ && line_->CountsChanges()) {
      NoteLineSeen();
      UpdateInterrupt();
    }
    return;
  }
  const int64_t now = Now();
  if (options_.pace) {
    for (; shifting_ && now >= shiftDoneUs_; moved = true) FinishCharacter();
  }
  if (line_ && (hostDue_ || now >= nextHostUs_)) {
    hostDue_ = false;
    nextHostUs_ = now + kHostPollUs;
    line_->Pump(now);
    moved = true;
  }
  if (!moved && ReceiverSettled()) {
    const bool changed = UpdateModemInputs();
    NoteLineSeen();
    if (changed || LineSettled()) UpdateInterrupt();
    return;
  }
  FeedReceiver(now);
  UpdateTimeout(now);
  UpdateModemInputs();
  NoteLineSeen();
  UpdateInterrupt();
}

bool Uart::LineSettled() const {
  return lineSettled_ && !hostDue_ && line_->Changes() == lineChangesSeen_ && !options_.pace &&
         !Loopback() && !wireWaiting_ && (!FifoMode() || rxFifo_.empty() || timeoutPending_);
}

void Uart::NoteLineSeen() {
  if (!line_ || !line_->CountsChanges()) return;
  lineChangesSeen_ = line_->Changes();
  lineSettled_ = ReceiverSettled();
}

void Uart::BeforeWait() {
  if (!options_.pace && shifting_) {
    while (shifting_) FinishCharacter();
    UpdateInterrupt();
  }
  if (line_) {
    const uint64_t changes = line_->Changes();
    line_->Flush();
    // The flush may have changed the line; one that counts its changes says so.
    if (!line_->CountsChanges() || line_->Changes() != changes) UpdateInterrupt();
  }
}

void Uart::Resumed() {
  // The wire did not wait while the machine stood still: what the caller
  // sent meanwhile reached the receiver, and what found no room there
  // overran it, as on a chip that nobody read.
  // A caller who never stops sending would keep this loop from ever
  // returning to the door: past a megabyte the rest waits for the next pump.
  constexpr size_t kMostBytes = 1 << 20;
  if (!line_ || Loopback()) return;
  const int64_t now = Now();
  size_t taken = 0;
  for (bool more = true; more && taken < kMostBytes;) {
    line_->Pump(now);
    more = false;
    uint8_t byte, errors;
    for (; taken < kMostBytes && line_->Take(byte, errors); ++taken, more = true) {
      Receive(byte, errors);
    }
  }
  wireWaiting_ = false;
  nextRxUs_ = now + CharTimeUs();
  if (FifoMode() && !rxFifo_.empty()) timeoutPending_ = true;
  hostDue_ = true;
  UpdateModemInputs();
  UpdateInterrupt();
}

bool Uart::LineUp() const {
  return line_ && !Loopback() && (line_->ModemLines() & uart::Msr::Dcd);
}

bool Uart::OutputLeft() const {
  return (shifting_ || !txQueue_.empty()) && LineUp();
}

int Uart::PollFd() const {
  return line_ ? line_->PollFd() : -1;
}

int64_t Uart::DeadlineUs() const {
  int64_t d = INT64_MAX;
  if (shifting_) d = options_.pace ? shiftDoneUs_ : kNow;
  if (line_) {
    d = std::min(d, line_->DeadlineUs());
    if (!Loopback() && line_->Pending()) {
      if (options_.pace) {
        d = std::min(d, nextRxUs_);
      } else if (ReceiverHasRoom()) {
        d = std::min(d, wireWaiting_ ? nextRxUs_ : kNow);
      }
    }
  }
  if (options_.pace && FifoMode() && !rxFifo_.empty() && !timeoutPending_) {
    d = std::min(d, lastRxActivityUs_ + 4 * CharTimeUs());
  }
  return d;
}

}  // namespace pc
