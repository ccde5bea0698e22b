#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

namespace {

namespace Int16 {
constexpr uint8_t Read = 0x00;
constexpr uint8_t Check = 0x01;
constexpr uint8_t ShiftFlags = 0x02;
constexpr uint8_t StoreKey = 0x05;
constexpr uint8_t ReadExtended = 0x10;
constexpr uint8_t CheckExtended = 0x11;
constexpr uint8_t ShiftFlagsExtended = 0x12;
}  // namespace Int16

// AH 12h: bits 0-3 left Ctrl, left Alt, right Ctrl, right Alt; 4-6 Scroll,
// Num and Caps Lock held down; 7 SysReq held down.
uint8_t ExtendedShiftFlags(const Memory& mem) {
  const uint8_t f2 = mem.Read8(bda::At(bda::KeyboardFlags2)),
                f3 = mem.Read8(bda::At(bda::KeyboardFlags3));
  return static_cast<uint8_t>((f2 & (Flags2::LeftCtrl | Flags2::LeftAlt)) |
                              (f3 & (Flags3::RightCtrl | Flags3::RightAlt)) |
                              (f2 & (Flags2::ScrollDown | Flags2::NumDown | Flags2::CapsDown)) |
                              (f2 & Flags2::SysReqDown ? 0x80 : 0));
}

void Serve(Machine& m, Regs& r) {
  Keyboard& keyboard = m.Kbd();
  const Memory& mem = m.Mem();
  switch (r.Ah()) {
    case Int16::Read:
    case Int16::ReadExtended:
      r.ax = keyboard.TakeKey(r.Ah() == Int16::ReadExtended);
      break;
    case Int16::Check:
    case Int16::CheckExtended:
      if (const auto key = keyboard.NextKey(r.Ah() == Int16::CheckExtended)) {
        r.ax = *key;
        r.SetZero(false);
      } else {
        r.SetZero(true);
      }
      break;
    case Int16::ShiftFlags:
      r.SetAl(mem.Read8(bda::At(bda::KeyboardFlags)));
      break;
    case Int16::StoreKey:
      r.SetAl(keyboard.Store(r.cx, 0) ? 0 : 1);
      break;
    case Int16::ShiftFlagsExtended:
      r.SetAl(mem.Read8(bda::At(bda::KeyboardFlags)));
      r.SetAh(ExtendedShiftFlags(mem));
      break;
    default:
      break;
  }
}

}  // namespace

void StartBiosKeyboard(Machine& m) {
  InstallBiosService(m, kKeyboardInt, &Serve);
}

}  // namespace pc
