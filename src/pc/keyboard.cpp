// The BIOS keyboard ring, after the IBM PC AT Technical Reference's BIOS
// listing (the ring at 0040:001E with its bounds at 0040:0080 and 0040:0082,
// the shift flags at 0040:0017, 0040:0018 and 0040:0096) and the enhanced
// keyboard's services (int 16h 10h-12h). The 8042 controller and the scan
// codes on its port are not modelled: host consoles type the keys as int 09h
// stores them. Quirks kept: one slot of the ring stays free, so it holds 15
// keys; the enhanced keyboard's grey keys carry E0h, which the plain services
// turn into the old codes, and the keys an 84-key keyboard lacks are dropped
// by them.
#include "pc/keyboard.h"

#include <utility>

#include "pc/abi/bda.h"
#include "pc/regs.h"
#include "pc/trace_events.h"

namespace pc {

namespace {

constexpr uint16_t kRingBytes = 32;
constexpr uint8_t kHeldBits =
    ShiftBit::RightShift | ShiftBit::LeftShift | ShiftBit::Ctrl | ShiftBit::Alt;

// How an enhanced keyboard's keys are stored: grey keys carry E0h as ASCII,
// keypad Enter and "/" carry E0h as scan code, and some keys carry F0h.
constexpr uint8_t kGreyKey = 0xE0;
constexpr uint8_t kFillIn = 0xF0;
constexpr uint8_t kLastPlainScan = 0x84;  // F11, F12 and others lie above
constexpr uint8_t kKeypadEnterScan = 0x1C;
constexpr uint8_t kKeypadSlashScan = 0x35;

uint16_t Key(uint8_t ascii, uint8_t scan) {
  return static_cast<uint16_t>(scan << 8 | ascii);
}

// int 16h 00h/01h: the key as an older keyboard would have given it, or none
// when it has no such key.
std::optional<uint16_t> PlainKey(uint16_t key) {
  const uint8_t ascii = Regs::Lo(key), scan = Regs::Hi(key);
  // Tested before the plain limit, since E0h lies above it and these keys would be dropped: E00Dh
  // becomes 1C0Dh, E02Fh becomes 352Fh.
  if (scan == kGreyKey) {
    return Key(ascii, ascii == '\r' || ascii == '\n' ? kKeypadEnterScan : kKeypadSlashScan);
  }
  if (scan > kLastPlainScan) return std::nullopt;
  // With scan code 0, F0h is the character itself and not a mark, so it stays.
  if (ascii == kFillIn) return scan == 0 ? std::optional(key) : std::nullopt;
  // A grey key loses its mark: 48E0h becomes 4800h.
  if (ascii == kGreyKey && scan != 0) return Key(0, scan);
  return key;
}

uint16_t ExtendedKey(uint16_t key) {
  const uint8_t ascii = Regs::Lo(key), scan = Regs::Hi(key);
  return ascii == kFillIn && scan != 0 ? Key(0, scan) : key;
}

uint16_t Read16(const Memory& mem, uint16_t field) {
  return mem.Read16(bda::At(field));
}

}  // namespace

Keyboard::Keyboard(Memory& memory, ActivityLine& activity, std::function<void()> bell)
    : memory_(memory), activity_(activity), bell_(std::move(bell)) {
  Memory& mem = memory_;
  mem.Write16(bda::At(bda::KeyboardBufferStart), bda::KeyboardRing);
  mem.Write16(bda::At(bda::KeyboardBufferEnd), bda::KeyboardRing + kRingBytes);
  mem.Write16(bda::At(bda::KeyboardHead), bda::KeyboardRing);
  mem.Write16(bda::At(bda::KeyboardTail), bda::KeyboardRing);
  mem.Write8(bda::At(bda::KeyboardFlags3), Flags3::EnhancedKeyboard);
}

uint16_t Keyboard::Advance(uint16_t offset) const {
  // The AT BIOS keeps the ring's bounds at 0040:0080 and 0040:0082.
  const uint16_t next = offset + 2;
  return next >= Read16(memory_, bda::KeyboardBufferEnd) ? Read16(memory_, bda::KeyboardBufferStart)
                                                         : next;
}

bool Keyboard::Store(uint16_t key, uint8_t shiftBits) {
  const uint16_t tail = Read16(memory_, bda::KeyboardTail);
  const uint16_t next = Advance(tail);
  if (next == Read16(memory_, bda::KeyboardHead)) return false;  // one slot stays free
  Memory& mem = memory_;
  mem.Write16(bda::At(tail), key);
  mem.Write16(bda::At(bda::KeyboardTail), next);
  programWaiting_ = false;
  activity_.Changed();
  slotShift_[(tail >> 1) % slotShift_.size()] = shiftBits & kHeldBits;
  UpdateShiftFlags();
  return true;
}

bool Keyboard::Push(uint8_t ascii, uint8_t scan, uint8_t shiftBits) {
  trace::Emit<trace::Ev::KeyTyped>(Key(ascii, scan), shiftBits);
  if (Store(Key(ascii, scan), shiftBits)) return true;
  if (bell_) bell_();
  return false;
}

bool Keyboard::HasKey() const {
  return Read16(memory_, bda::KeyboardHead) != Read16(memory_, bda::KeyboardTail);
}

std::optional<uint16_t> Keyboard::NextKey(bool extended) {
  Memory& mem = memory_;
  for (;;) {
    const uint16_t head = Read16(memory_, bda::KeyboardHead);
    if (head == Read16(memory_, bda::KeyboardTail)) {
      programWaiting_ = true;
      return std::nullopt;
    }
    const uint16_t key = mem.Read16(bda::At(head));
    if (extended) return ExtendedKey(key);
    if (const auto plain = PlainKey(key)) return plain;
    mem.Write16(bda::At(bda::KeyboardHead), Advance(head));  // the BIOS drops it
  }
}

std::optional<uint16_t> Keyboard::TakeKey(bool extended) {
  const auto key = NextKey(extended);
  if (!key) return std::nullopt;
  const uint16_t head = Read16(memory_, bda::KeyboardHead);
  memory_.Write16(bda::At(bda::KeyboardHead), Advance(head));
  readShift_ = slotShift_[(head >> 1) % slotShift_.size()];
  UpdateShiftFlags();
  activity_.InputTaken();
  return key;
}

void Keyboard::ReleaseKeys() {
  // Modifiers of keys still in the ring stay held.
  readShift_ = 0;
  UpdateShiftFlags();
}

void Keyboard::UpdateShiftFlags() {
  // Held: the keys read out last and those still waiting in the ring.
  uint8_t held = readShift_;
  const uint16_t tail = Read16(memory_, bda::KeyboardTail);
  uint16_t at = Read16(memory_, bda::KeyboardHead);
  for (size_t n = 0; at != tail && n < slotShift_.size(); ++n, at = Advance(at)) {
    held |= slotShift_[(at >> 1) % slotShift_.size()];
  }
  Memory& mem = memory_;
  const uint32_t flags = bda::At(bda::KeyboardFlags), flags2 = bda::At(bda::KeyboardFlags2);
  mem.Write8(flags, static_cast<uint8_t>((mem.Read8(flags) & ~kHeldBits) | held));
  const uint8_t down =
      (held & ShiftBit::Ctrl ? Flags2::LeftCtrl : 0) | (held & ShiftBit::Alt ? Flags2::LeftAlt : 0);
  mem.Write8(flags2, static_cast<uint8_t>(
                         (mem.Read8(flags2) & ~(Flags2::LeftCtrl | Flags2::LeftAlt)) | down));
}

}  // namespace pc
