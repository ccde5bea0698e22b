/*
 * Answers the BIOS keyboard service: the handler, put on its vector at start-up, picks the work by
 * AH. Keys come from and go to the Keyboard, and the shift states are read straight from the BIOS
 * data area. Only the read calls wait; the others answer at once, and an unknown function changes
 * no register.
 */
#include "pc/abi/bda.h"
#include "pc/abi/keyboard.h"
#include "pc/abi/vectors.h"
#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/trace_events.h"

namespace pc {

namespace {

// AH 12h: bits 0-3 left Ctrl, left Alt, right Ctrl, right Alt; 4-6 Scroll,
// Num and Caps Lock held down; 7 SysReq held down.
uint8_t ExtendedShiftFlags(const Memory& mem) {
  const uint8_t f2 = mem.Read8(bda::At(bda::KeyboardFlags2)),
                f3 = mem.Read8(bda::At(bda::KeyboardFlags3));
  // The masked bits are joined without a shift, so they already lie where the answer wants them;
  // SysReq alone is moved, to bit 7. Left Ctrl and SysReq held together give 81h.
  return static_cast<uint8_t>((f2 & (Flags2::LeftCtrl | Flags2::LeftAlt)) |
                              (f3 & (Flags3::RightCtrl | Flags3::RightAlt)) |
                              (f2 & (Flags2::ScrollDown | Flags2::NumDown | Flags2::CapsDown)) |
                              (f2 & Flags2::SysReqDown ? 0x80 : 0));
}

void Serve(Machine& m, Regs& r) {
  Keyboard& keyboard = m.Kbd();
  const Memory& mem = m.Mem();
  switch (r.Ah()) {
    case KeyboardFn::Read:
    case KeyboardFn::ReadExtended: {
      // Kept because the key overwrites AH, and the trace below still needs the function.
      const uint8_t function = r.Ah();
      // The read waits for a key, idling meanwhile.
      for (;;) {
        if (const auto key = keyboard.TakeKey(function == KeyboardFn::ReadExtended)) {
          r.ax = *key;
          break;
        }
        // There is no time limit: the loop ends only with a key. Idling is also what moves a
        // virtual clock on meanwhile.
        m.Idle();
      }
      trace::Emit<trace::Ev::KeyRead>(function, r.ax);
      break;
    }
    case KeyboardFn::Check:
    case KeyboardFn::CheckExtended:
      if (const auto key = keyboard.NextKey(r.Ah() == KeyboardFn::CheckExtended)) {
        r.ax = *key;
        r.SetZero(false);
      } else {
        // AX keeps the caller's value here.
        r.SetZero(true);
      }
      break;
    case KeyboardFn::ShiftFlags:
      r.SetAl(mem.Read8(bda::At(bda::KeyboardFlags)));
      break;
    case KeyboardFn::StoreKey:
      r.SetAl(keyboard.Store(r.cx, 0) ? 0 : 1);
      break;
    case KeyboardFn::ShiftFlagsExtended:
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
