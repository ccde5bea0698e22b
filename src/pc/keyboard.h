// The BIOS keyboard: the ring in the BIOS data area and the shift flags,
// with the services that int 16h (bios_keyboard.cpp) calls. Host consoles
// put keys in as the keyboard interrupt would.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/abi/keyboard.h"
#include "pc/activity_line.h"
#include "pc/memory.h"

namespace pc {

class Keyboard {
 public:
  // Its pins: the ring and the flags in the BIOS data area, the activity
  // line and the bell, rung when a key finds the ring full.
  Keyboard(Memory& memory, ActivityLine& activity, std::function<void()> bell);

  // As int 09h: stores ASCII and scan code at the tail. shiftBits are held in
  // 0040:0017 while the key is taken. False (the BIOS beeps) if the ring is full.
  bool Push(uint8_t ascii, uint8_t scan, uint8_t shiftBits = 0);
  // As int 16h 05h: the same without the beep.
  bool Store(uint16_t key, uint8_t shiftBits);
  bool HasKey() const;

  // The next key as int 16h gives it (scan code high, ASCII low), left in the
  // ring. The plain services (extended false) skip the keys only an enhanced
  // keyboard has and give its grey keys the old codes, as int 16h 00h/01h do.
  std::optional<uint16_t> NextKey(bool extended);
  // Takes the next key out of the ring, as NextKey gives it; none while the
  // ring is empty.
  std::optional<uint16_t> TakeKey(bool extended);
  // Lets go of the Shift, Ctrl and Alt keys of the keys already read out:
  // the machine idles, time passes at the keyboard.
  void ReleaseKeys();
  // The program has looked for a key and found the ring empty since the last
  // key went in: it is waiting, and a patient typist may type now.
  bool ProgramWaiting() const { return programWaiting_; }

 private:
  uint16_t Advance(uint16_t offset) const;
  void UpdateShiftFlags();

  Memory& memory_;
  ActivityLine& activity_;
  std::function<void()> bell_;
  // The shift bits each ring slot's key was typed with, by slot offset / 2.
  std::array<uint8_t, 128> slotShift_{};
  uint8_t readShift_ = 0;  // of the keys read out, held until the next idle
  bool programWaiting_ = true;
};

}  // namespace pc
