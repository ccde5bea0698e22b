// Keys through the BIOS keyboard services.
#include "pc/abi/keyboard.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/crt.h"

namespace rtl::crt {

uint8_t ReadKey() {
  CrtState& s = Crt();
  if (s.pendingScan) {
    const uint8_t scan = s.pendingScan;
    s.pendingScan = 0;
    return scan;
  }
  pc::Regs r;
  r.SetAh(pc::KeyboardFn::Read);
  pc::Intr(pc::kKeyboardInt, r);
  // An extended key has no character: 0 now, its scan code on the next call.
  if (r.Al() == 0) s.pendingScan = r.Ah();
  return r.Al();
}

bool KeyPressed() {
  if (Crt().pendingScan) return true;
  pc::Regs r;
  r.SetAh(pc::KeyboardFn::Check);
  pc::Intr(pc::kKeyboardInt, r);
  return !r.Zero();
}

}  // namespace rtl::crt
