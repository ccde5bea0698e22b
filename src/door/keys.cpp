#include "door/keys.h"

#include <iterator>

#include "door/options.h"
#include "door/watchdog.h"
#include "pc/abi/bda.h"
#include "pc/abi/keyboard.h"
#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/timers.h"

namespace door {

namespace {
KeyState keys;

namespace Bios {
// The enhanced keyboard services: the standard ones (00h, 01h) drop the keys
// an 84-key keyboard lacks, F11 and F12 among them.
constexpr uint8_t ReadKey = pc::KeyboardFn::ReadExtended;      // waits, AL = ASCII, AH = scan code
constexpr uint8_t KeyPending = pc::KeyboardFn::CheckExtended;  // ZF clear when a key waits
constexpr uint8_t GreyKeyPrefix = 0xE0;  // AL of a grey key, where older keys have 0
}  // namespace Bios

// Polls for the rest of a caller's ESC sequence: a count, not a time, so that
// only what came in the same burst is seen. Fewer, a sequence split between
// two reads of the line is typed as Esc and its letters; more, a caller's
// lone Esc waits longer.
constexpr uint16_t kSequencePolls = 2000;
// A burst reaches the port in pieces as large as the receiver's FIFO, and a
// piece may end inside a key: the polls outlast a FIFO's worth of characters
// at the port's speed, as they outlasted a character on the PC the door was
// written for.
constexpr uint32_t kSequenceCharTimes = 16;

// The door's port, or none in local mode: port steps are skipped without it.
serial::SerialPort* RemotePort() {
  return Options().LocalMode ? nullptr : Run().port;
}

bool LocalKeyPending() {
  pc::Regs r;
  r.SetAh(Bios::KeyPending);
  pc::Intr(pc::kKeyboardInt, r);
  return !r.Zero();
}

// The BIOS keyboard buffer becomes empty: its head catches up with its tail.
// Interrupts are off so the keyboard interrupt never sees the pair half-changed.
void EmptyKeyboardBuffer() {
  const bool wasEnabled = pc::DisableInterrupts();
  pc::PokeW(pc::kBiosDataSegment, pc::bda::KeyboardHead,
            pc::PeekW(pc::kBiosDataSegment, pc::bda::KeyboardTail));
  pc::RestoreInterrupts(wasEnabled);
}

// Most terminals send DEL for their Backspace key.
constexpr uint8_t kCallerDel = 127;

// A character's time on the door's line at the port's speed (start bit,
// data bits, parity, stop bits); 0 in local mode.
uint32_t CharTimeUs() {
  const serial::SerialPort* port = RemotePort();
  if (!port || port->Baud <= 0) return 0;
  const uint32_t bits =
      1u + port->DataBits + (port->Parity != serial::Parity::None ? 1u : 0u) + port->StopBits;
  return static_cast<uint32_t>(bits * 1'000'000 / port->Baud);
}

// The BIOS wait: a bounded pause in which the port's interrupts are served.
void WaitMicroseconds(uint32_t us) {
  pc::Regs r;
  r.SetAh(pc::SystemFn::Wait);
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  pc::Intr(pc::kSystemInt, r);
}

// True when another byte shows within the fixed count of polls. The first
// polls that find nothing each wait a character time on the machine, so that
// the polls outlast kSequenceCharTimes without spinning through them.
bool SequenceByteFollows() {
  const uint32_t charUs = CharTimeUs();
  uint32_t pauses = charUs != 0 ? kSequenceCharTimes : 0;
  for (uint16_t counter = kSequencePolls - 1; counter != 0; --counter) {
    if (KeyAvailable()) break;
    if (pauses != 0) {
      --pauses;
      WaitMicroseconds(charUs);
    }
  }
  return KeyAvailable();
}

// What followed a caller's ESC: a decoded key (isKey), a plain key that
// stands for itself, or nothing (key 0) when an unknown sequence was dropped.
struct Decoded {
  uint8_t key = 0;
  bool isKey = false;
};

// ESC "[" parameters and a final byte: cursor letters, or a number and "~".
// Once the "[" has come, the rest is waited for however late it comes. A
// control character breaks the sequence off and is the key, as is a key of
// the sysop's: neither is part of the caller's sequence.
Decoded DecodeControlSequence() {
  unsigned number = 0;
  bool firstParameter = true;
  for (;;) {
    const uint8_t b = WaitForKey();
    if (!keys.lastKeyRemote) return {b, false};
    if (b >= '0' && b <= '9') {
      if (firstParameter && number < 1000) number = number * 10 + (b - '0');
    } else if (b == ';') {
      firstParameter = false;  // modifiers: Shift-Home is still Home
    } else if (b >= 0x20 && b <= 0x3F) {
      // Other parameter and intermediate bytes name no key of ours.
      number = 1000;
    } else if (b < 0x40 || b > 0x7E) {
      return {b, false};
    } else {
      const uint8_t key = b == '~' ? EditKeyOf(number) : CursorKeyOf(b);
      return {key, key != 0};
    }
  }
}

// The rest of a caller's sequence after its ESC. ESC and one more byte is
// that byte (ESC x gives x), and an ESC with nothing after it in the same
// burst is Esc; an unknown sequence is dropped whole, never typed, and an
// ESC that breaks one off begins the next.
Decoded DecodeSequence() {
  for (;;) {
    if (!SequenceByteFollows()) return {Key::Esc, false};
    const uint8_t introducer = WaitForKey();
    if (!keys.lastKeyRemote || (introducer != '[' && introducer != 'O')) return {introducer, false};
    if (introducer == 'O') {
      // ESC O: the keypad's application mode.
      if (!SequenceByteFollows()) return {introducer, false};
      const uint8_t key = CursorKeyOf(WaitForKey());
      return {key, key != 0};
    }
    const Decoded decoded = DecodeControlSequence();
    if (decoded.isKey || decoded.key != Key::Esc || !keys.lastKeyRemote) return decoded;
  }
}
}  // namespace

KeyState& Keys() {
  return keys;
}

void StartKeys() {
  keys = KeyState();
}

bool LastKeyRemote() {
  return keys.lastKeyRemote;
}

uint8_t MapScanCode(uint8_t scan) {
  struct Fold {
    uint8_t first, last, add;
  };
  // Shift-Tab, the Alt letters, F1..F10, the cursor block and everything from
  // End up fold into the upper half; Alt-9 .. Alt-F12 land on 134..146.
  static constexpr Fold kFolds[] = {
      {15, 25, 128}, {30, 38, 128}, {44, 50, 128},  {59, 68, 128}, {71, 73, 128},
      {75, 75, 128}, {77, 77, 128}, {79, 127, 128}, {128, 140, 6},
  };
  for (const Fold& f : kFolds) {
    // Byte arithmetic, as the key codes are bytes.
    if (scan >= f.first && scan <= f.last) return static_cast<uint8_t>(scan + f.add);
  }
  return scan;
}

uint8_t CursorKeyOf(uint8_t finalByte) {
  switch (UpperCaseKey(finalByte)) {
    case 'A':
      return Key::Up;
    case 'B':
      return Key::Down;
    case 'C':
      return Key::Right;
    case 'D':
      return Key::Left;
    case 'H':
      return Key::Home;
    case 'K':
    case 'F':
      return Key::End;
    default:
      return 0;
  }
}

uint8_t EditKeyOf(unsigned number) {
  // VT220 numbers 1..6; rxvt sends 7 and 8 for Home and End.
  static constexpr uint8_t kKeys[] = {0,         Key::Home, Key::Ins,  Key::Del, Key::End,
                                      Key::PgUp, Key::PgDn, Key::Home, Key::End};
  return number < std::size(kKeys) ? kKeys[number] : 0;
}

uint8_t ReadLocalKey() {
  pc::Regs r;
  r.SetAh(Bios::ReadKey);
  pc::Intr(pc::kKeyboardInt, r);
  // E0h with scan code 0 is the character 224 typed on the keypad.
  const bool extended = r.Al() == 0 || (r.Al() == Bios::GreyKeyPrefix && r.Ah() != 0);
  if (!extended) return r.Al();
  // Some keys only an enhanced keyboard has fold onto hot keys' codes
  // (Ctrl-F12 onto Alt-Q, Alt-Del onto Alt-H) and act as those hot keys.
  return MapScanCode(r.Ah());
}

bool KeyAvailable() {
  if (LocalKeyPending()) return true;
  serial::SerialPort* port = RemotePort();
  return port && serial::Driver().CharReady(*port);
}

void ReceiveByte(uint8_t& key) {
  serial::SerialPort* port = Run().port;
  if (!port) return;
  while (!serial::Driver().CharReady(*port)) ReleaseTimeSlice();
  serial::Driver().GetChar(*port, key);
  // A line or buffer error: what else is waiting is suspect, but this byte
  // still counts as the key.
  if (serial::GetCommStatus() != serial::Status::Success) serial::FlushInput(*port);
}

void ReleaseTimeSlice() {
  pc::Regs slice;
  slice.ax = pc::SystemFn::ReleaseTimeSlice;
  pc::Intr(pc::kSystemInt, slice);
  pc::Regs vm;
  vm.ax = pc::kReleaseVmTimeSlice;
  pc::Intr(pc::kMultiplexInt, vm);
}

uint8_t WaitForKey() {
  for (;;) {
    uint8_t key = 0;
    keys.lastKeyRemote = true;
    StartKeyWait();
    for (;;) {
      CheckCarrier();
      serial::SerialPort* port = RemotePort();
      if (LocalKeyPending()) {
        key = ReadLocalKey();
        keys.lastKeyRemote = false;
        // A consumed key restarts the wait.
        if (keys.localKeyHook && keys.localKeyHook(key)) break;
      } else if (port && serial::Driver().CharReady(*port)) {
        ReceiveByte(key);
        // A local NUL earlier in this wait must not make the caller's key local.
        keys.lastKeyRemote = true;
      }
      // The slice is given away until the watchdog's next moment at the
      // latest; the event wait ends with the release, so that nothing is
      // left set while a sysop key runs a shell.
      const bool timed = serial::StartEventWait(WatchdogWaitUs());
      ReleaseTimeSlice();
      if (timed) serial::CancelEventWait();
      // Also in the pass in which a key came: a key does not save a call
      // whose time is up.
      RunWatchdogChecks();
      if (key != 0) return key;
    }
  }
}

uint8_t GetKey() {
  for (;;) {
    uint8_t key = WaitForKey();
    // Only the caller's ESC can start a sequence.
    if (keys.lastKeyRemote && key == Key::Esc) {
      const Decoded decoded = DecodeSequence();
      // A decoded sequence keeps the type-ahead.
      if (decoded.isKey) return decoded.key;
      if (decoded.key == 0) continue;
      key = decoded.key;
    }
    if (keys.lastKeyRemote && key == kCallerDel) key = Key::Backspace;
    EmptyKeyboardBuffer();
    return key;
  }
}

void DiscardInput() {
  EmptyKeyboardBuffer();
  if (serial::SerialPort* port = RemotePort()) serial::FlushInput(*port);
}

void DiscardOutput() {
  if (serial::SerialPort* port = RemotePort()) serial::FlushOutput(*port);
}

void DiscardAll() {
  DiscardOutput();
  DiscardInput();
}

}  // namespace door
