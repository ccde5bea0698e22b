// The register block of a software interrupt, as the real-mode CPU would hold it.
#pragma once
#include <cstdint>

namespace pc {

namespace Flag {
// Each mask sits at its bit position in the x86 FLAGS word, so masks combine with | and are tested
// with &.
constexpr uint16_t Carry = 0x0001;
constexpr uint16_t Zero = 0x0040;
constexpr uint16_t Interrupt = 0x0200;
}  // namespace Flag

// Byte registers have no storage of their own: SetAh rewrites the upper half of ax and leaves al
// as it was.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = Flag::Interrupt;

  static uint8_t Lo(uint16_t w) { return static_cast<uint8_t>(w); }
  static uint8_t Hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
  static void SetLo(uint16_t& w, uint8_t v) { w = static_cast<uint16_t>((w & 0xFF00) | v); }
  // The shift is done in int, so no bit of v is lost before the cast: w = 0x1234 with v = 0xAB
  // gives 0x0034 | 0xAB00 = 0xAB34.
  static void SetHi(uint16_t& w, uint8_t v) { w = static_cast<uint16_t>((w & 0x00FF) | (v << 8)); }

  uint8_t Al() const { return Lo(ax); }
  uint8_t Ah() const { return Hi(ax); }
  uint8_t Bl() const { return Lo(bx); }
  uint8_t Bh() const { return Hi(bx); }
  uint8_t Cl() const { return Lo(cx); }
  uint8_t Ch() const { return Hi(cx); }
  uint8_t Dl() const { return Lo(dx); }
  uint8_t Dh() const { return Hi(dx); }
  void SetAl(uint8_t v) { SetLo(ax, v); }
  void SetAh(uint8_t v) { SetHi(ax, v); }
  void SetBl(uint8_t v) { SetLo(bx, v); }
  void SetBh(uint8_t v) { SetHi(bx, v); }
  void SetCl(uint8_t v) { SetLo(cx, v); }
  void SetCh(uint8_t v) { SetHi(cx, v); }
  void SetDl(uint8_t v) { SetLo(dx, v); }
  void SetDh(uint8_t v) { SetHi(dx, v); }

  bool Carry() const { return flags & Flag::Carry; }
  bool Zero() const { return flags & Flag::Zero; }
  // Changes one bit and keeps the rest: from 0x0200, true gives 0x0201 and false leaves 0x0200.
  void SetCarry(bool on) { flags = on ? (flags | Flag::Carry) : (flags & ~Flag::Carry); }
  void SetZero(bool on) { flags = on ? (flags | Flag::Zero) : (flags & ~Flag::Zero); }
};

}  // namespace pc
