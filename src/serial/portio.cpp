#include "serial/portio.h"

#include "pc/cpu.h"

namespace serial {

namespace {

PortIoState state;

void NoEcho(SerialPort&, uint8_t) {}

// Matches the plain codes only. 2923 is a wait that still has to be reported; 12923 is its
// reported form and gives false.
bool Ended(uint16_t status) {
  return status == Status::WaitExpired || status == Status::WaitAborted;
}

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// Stores the byte of a string read and tells whether the read is done;
// reports a string that would pass 255 characters. i is advanced.
enum class Step { More, Done, TooLong };
// On entry i is the 1-based position for this byte. The length is set first so that the index lies
// inside the string. Only More advances i; on Done it still names the last byte stored, which
// EndString relies on.
Step StoreByte(rtl::PString& s, size_t& i, uint8_t byte, uint8_t length, bool hasSet,
               const TerminatorSet& set, bool& terminated) {
  s.SetLength(i);
  s[i - 1] = byte;
  bool done = false;
  if (hasSet && InSet(set, byte)) done = terminated = true;
  // A length of 0 means no limit, so only the terminator set can end the string.
  if (length != 0 && i >= length) done = true;
  if (done) return Step::Done;
  // Tested after the two endings, so a byte in the last possible position may still complete the
  // string normally.
  if (i == rtl::PString::kMax) return Step::TooLong;
  ++i;
  return Step::More;
}

// What both string reads start with: CommStatus cleared, s emptied, and the
// set folded when the port ignores case.
struct StringRead {
  uint8_t length;
  bool hasSet;
  TerminatorSet set;
};
StringRead BeginRead(SerialPort& port, rtl::PString& s, uint8_t length,
                     const TerminatorSet& given) {
  SetCommStatus(Status::Success);
  s = rtl::PString();
  const bool hasSet = !SetEmpty(given);
  return {length, hasSet,
          hasSet && (port.Options & PortOptions::IgnoreCase) ? FoldSetCase(given) : given};
}

// The one loop of both reads: bytes from next (the position i and the byte
// out) until the length, a terminator or 255 characters; next answers false
// once it has reported why it stopped, and s keeps the bytes before.
template <typename Next>
void TakeString(SerialPort& port, rtl::PString& s, const StringRead& read, Next next) {
  size_t i = 1;
  bool terminated = false;
  for (;;) {
    uint8_t byte;
    if (!next(i, byte)) {
      s.SetLength(i - 1);
      return;
    }
    const Step step = StoreByte(s, i, byte, read.length, read.hasSet, read.set, terminated);
    if (step == Step::Done) break;
    if (step == Step::TooLong) {
      Driver().ReportError(port, Status::StringTooLong);
      s.SetLength(rtl::PString::kMax);
      return;
    }
  }
  s.SetLength(i);
  if (terminated && !(port.Options & PortOptions::KeepTerminator)) s.SetLength(i - 1);
}

}  // namespace

// One bit for each value, eight to a byte: 13 is bit 5 of byte 1.
bool InSet(const TerminatorSet& set, uint8_t value) {
  return set[value >> 3] & (1 << (value & 7));
}
void AddToSet(TerminatorSet& set, uint8_t value) {
  set[value >> 3] = static_cast<uint8_t>(set[value >> 3] | (1 << (value & 7)));
}
bool SetEmpty(const TerminatorSet& set) {
  for (uint8_t b : set) {
    if (b) return false;
  }
  return true;
}

// Gives each letter in the set its other case: Q (81) adds q (113), and q adds Q. For letters a
// second folding adds nothing, which matters because ReadString hands its folded set to
// StringWaiting, which folds again.
TerminatorSet FoldSetCase(const TerminatorSet& set) {
  TerminatorSet folded = set;
  for (int c = 64; c <= 96; ++c) {
    if (InSet(folded, static_cast<uint8_t>(c))) AddToSet(folded, static_cast<uint8_t>(c + 32));
  }
  for (int c = 96; c <= 128; ++c) {
    if (InSet(folded, static_cast<uint8_t>(c))) AddToSet(folded, static_cast<uint8_t>(c - 32));
  }
  return folded;
}

PortIoState& PortIo() {
  return state;
}
void StartPortIo() {
  state.ReceiveEcho = &NoEcho;
}

// The timer is asked before the abort hook, so WaitExpired wins when both apply. The waiting loops
// test their own condition before calling this, so a byte that is already there wins over an
// expired timer.
bool WaitEnded(SerialPort& port, const EventTimer& timer) {
  if (TimerExpired(timer)) {
    SetCommStatus(Status::WaitExpired);
    return true;
  }
  if (port.AbortCheck && port.AbortCheck()) {
    SetCommStatus(Status::WaitAborted);
    return true;
  }
  return false;
}

// Tells whether a string read could complete now, without taking anything from the buffer: either
// enough bytes are waiting or one of them is a terminator.
bool StringWaiting(SerialPort& port, uint8_t length, const TerminatorSet& given) {
  if (!port.BufferInspectable) {
    Driver().ReportError(port, Status::NotInspectable);
    return false;
  }
  // Counted once; bytes that arrive during the scan are left for the next call.
  const uint16_t n = InputCount(port);
  if (length != 0 && length <= n) return true;
  if (SetEmpty(given)) return false;
  const TerminatorSet set = (port.Options & PortOptions::IgnoreCase) ? FoldSetCase(given) : given;
  for (uint16_t pos = 1; pos <= n; ++pos) {
    uint8_t c;
    Driver().PeekChar(port, c, pos);
    if (InSet(set, c)) return true;
  }
  return false;
}

// The byte is 255 unless GetChar delivers one. The timer is started only when nothing is waiting
// yet.
void GetCharWait(SerialPort& port, uint8_t& byte, uint16_t ticks) {
  SetCommStatus(Status::Success);
  byte = 255;
  if (!Driver().CharReady(port)) {
    EventTimer timer;
    StartTimer(timer, ticks);
    while (!Driver().CharReady(port) && !WaitEnded(port, timer)) {
    }
    if (Ended(GetCommStatus())) {
      // Turns the plain wait code into its reported form: 2923 becomes 12923, TimedOut.
      Driver().ReportError(port, GetCommStatus() + Status::Reported);
      return;
    }
  }
  Driver().GetChar(port, byte);
}

void PeekCharWait(SerialPort& port, uint8_t& byte, uint16_t position, uint16_t ticks) {
  // CharReady is enough for the next byte; a later position needs the number of bytes waiting.
  auto ready = [&] {
    return position == 1 ? Driver().CharReady(port) : InputCount(port) >= position;
  };
  SetCommStatus(Status::Success);
  if (!ready()) {
    EventTimer timer;
    StartTimer(timer, ticks);
    while (!ready() && !WaitEnded(port, timer)) {
    }
  }
  // Asked once more, so a byte that came in just as the time ran out is still fetched. The wait
  // code is then reported only if PeekChar left it standing in CommStatus.
  if (ready()) Driver().PeekChar(port, byte, position);
  if (Ended(GetCommStatus())) Driver().ReportError(port, GetCommStatus() + Status::Reported);
}

void ReadString(SerialPort& port, rtl::PString& s, uint8_t length, const TerminatorSet& given) {
  const StringRead read = BeginRead(port, s, length, given);
  if (length == 0 && !read.hasSet) {
    Driver().ReportError(port, Status::BadArgument);
    return;
  }
  if (!(port.Options & PortOptions::PartialRead) && port.BufferInspectable &&
      !StringWaiting(port, length, read.set)) {
    Driver().ReportError(port, Status::NoChar);
    return;
  }
  TakeString(port, s, read, [&](size_t i, uint8_t& byte) {
    if (!Driver().CharReady(port)) {
      Driver().ReportError(port, i == 1 ? Status::NoChar : Status::StringIncomplete);
      return false;
    }
    Driver().GetChar(port, byte);
    return GetCommStatus() == Status::Success;
  });
}

void ReadStringWait(SerialPort& port, rtl::PString& s, uint8_t length, const TerminatorSet& given,
                    uint16_t ticks) {
  const StringRead read = BeginRead(port, s, length, given);
  EventTimer timer;
  StartTimer(timer, ticks);
  if (port.BufferInspectable) {
    while (!StringWaiting(port, length, read.set) && !WaitEnded(port, timer)) {
    }
    const uint16_t saved = GetCommStatus();
    if (saved != Status::Success && !(port.Options & PortOptions::PartialRead)) {
      Driver().ReportError(port, saved % Status::Reported + Status::Reported);
      return;
    }
    ReadString(port, s, length, read.set);
    const uint16_t result = GetCommStatus();
    if (saved != Status::Success && (result == Status::Success || result == Status::NoChar ||
                                     result == Status::StringIncomplete)) {
      Driver().ReportError(port, saved + Status::Reported);
    }
    return;
  }
  // Not inspectable: byte by byte, each with the whole time.
  TakeString(port, s, read, [&](size_t, uint8_t& byte) {
    GetCharWait(port, byte, ticks);
    if (GetCommStatus() == Status::Success) return true;
    if (GetCommStatus() % Status::Reported == Status::NoCharWaiting) {
      Driver().ReportError(port, Status::StringIncomplete);
    }
    return false;
  });
}

// Consumes input until the text has gone by; bytes that do not match are lost to later reads. The
// time covers the whole wait, not each byte. An empty text succeeds at once.
void WaitForString(SerialPort& port, const rtl::PString& given, uint16_t ticks) {
  SetCommStatus(Status::Success);
  if (given.Empty()) return;
  const bool fold = port.Options & PortOptions::IgnoreCase;
  rtl::PString text = given;
  if (fold) {
    for (size_t k = 0; k < text.Length(); ++k) text[k] = Upper(text[k]);
  }
  EventTimer timer;
  StartTimer(timer, ticks);
  size_t matched = 0;
  do {
    if (Driver().CharReady(port)) {
      uint8_t byte;
      Driver().GetChar(port, byte);
      // The echo gets the byte as received, before its case is folded.
      state.ReceiveEcho(port, byte);
      if (fold) byte = Upper(byte);
      ++matched;
      // Here matched already counts this byte. Waiting for OK with input O, O, K: the second O
      // fails against K but restarts the match at 1, and K then completes it.
      if (byte == text[matched - 1]) {
        if (matched == text.Length()) return;
      } else {
        // Only the mismatching byte may start the match again.
        matched = byte == text[0] ? 1 : 0;
      }
    }
  } while (!WaitEnded(port, timer) && GetCommStatus() == Status::Success);
  const uint16_t condition = GetCommStatus() % Status::Reported;
  if (Ended(condition)) Driver().ReportError(port, condition + Status::Reported);
}

void FlushInput(SerialPort& port) {
  Driver().FlushBuffers(port, true, false);
}
void FlushOutput(SerialPort& port) {
  Driver().FlushBuffers(port, false, true);
}

uint16_t InputCount(SerialPort& port) {
  uint16_t inFree, outFree, inUsed, outUsed;
  Driver().BufferStatus(port, inFree, outFree, inUsed, outUsed);
  return inUsed;
}

// Only watches OutCount, which the interrupt handler lowers as it sends. A count of 0 means the
// buffer is empty; whether the UART has finished too is what TransmitterEmpty tells.
void DrainOutput(SerialPort& port, uint16_t ticks) {
  SetCommStatus(Status::Success);
  EventTimer timer;
  StartTimer(timer, ticks);
  while (GetCommStatus() == Status::Success && port.OutCount != 0 && !WaitEnded(port, timer)) {
  }
  if (Ended(GetCommStatus())) Driver().ReportError(port, GetCommStatus() + Status::Reported);
}

void HardwareFlowOn(SerialPort& port, uint16_t fullLevel, uint16_t resumeLevel, uint16_t options) {
  Driver().SetHardwareFlow(port, true, fullLevel, resumeLevel, options);
}

// SetModemLines sets both lines at once, so the one not being changed is passed on from the
// shadow.
void SetDTR(SerialPort& port, bool on) {
  Driver().SetModemLines(port, on, port.ModemControlShadow & uart::Mcr::Rts);
}

void SetRTS(SerialPort& port, bool on) {
  Driver().SetModemLines(port, port.ModemControlShadow & uart::Mcr::Dtr, on);
}

// Returns the full status and then keeps only the keepMask bits in the shadow: 0xF0 keeps the line
// levels and clears the change bits, 0xFF keeps everything. Interrupts are off around both updates
// because the interrupt handler shares the shadow; the earlier interrupt state is restored, not
// simply switched on.
uint8_t ReadModemStatus(SerialPort& port, uint8_t keepMask) {
  bool was = pc::DisableInterrupts();
  port.ModemStatusShadow = Driver().ModemStatus(port);
  pc::RestoreInterrupts(was);
  const uint8_t result = port.ModemStatusShadow;
  was = pc::DisableInterrupts();
  port.ModemStatusShadow &= keepMask;
  pc::RestoreInterrupts(was);
  return result;
}

bool CarrierDetect(SerialPort& port) {
  return ReadModemStatus(port, 0xFF) & uart::Msr::Dcd;
}

bool TransmitterEmpty(SerialPort& port) {
  port.LineStatusShadow = Driver().LineStatus(port);
  return port.LineStatusShadow & uart::Lsr::TransmitterEmpty;
}

// SecondPic belongs to the driver and is taken out of the request, here and in ClearPortOptions,
// so that even bits of 0xFFFF leave it as it was.
void SetPortOptions(SerialPort& port, uint16_t bits) {
  port.Options |= bits & ~PortOptions::SecondPic;
}

void ClearPortOptions(SerialPort& port, uint16_t bits) {
  port.Options &= ~(bits & ~PortOptions::SecondPic);
}

// True only when all the given bits are set; for bits of 0 the answer is true.
bool PortOptionsSet(SerialPort& port, uint16_t bits) {
  return (port.Options & bits) == bits;
}

}  // namespace serial
