// The BIOS keyboard: the ring in the BIOS data area, the shift flags and
// int 16h. Host consoles put keys in as the keyboard interrupt would.
#pragma once
#include <cstdint>

namespace pc {

class Machine;

namespace ShiftBit {
constexpr uint8_t RightShift = 0x01;
constexpr uint8_t LeftShift = 0x02;
constexpr uint8_t Ctrl = 0x04;
constexpr uint8_t Alt = 0x08;
}  // namespace ShiftBit

class Keyboard {
 public:
  explicit Keyboard(Machine& machine);

  // As int 09h: stores ASCII and scan code at the tail. shiftBits are held in
  // 0040:0017 while the key is taken. False (the BIOS beeps) if the ring is full.
  bool Push(uint8_t ascii, uint8_t scan, uint8_t shiftBits = 0);
  bool HasKey() const;
};

}  // namespace pc
