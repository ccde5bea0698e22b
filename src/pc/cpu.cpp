/*
 * Carries out the door's machine-level operations on the machine that TheMachine returns. Software
 * interrupts, port access and enabling interrupts also call Service, so that pending work gets its
 * turn; plain memory access skips it, except for reads that touch the BIOS tick fields.
 */
#include "pc/cpu.h"

#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/portbus.h"

namespace pc {

namespace {
// The tick count (0040:006C, a dword) and the midnight flag (0040:0070) are
// kept by the timer interrupt; here they are brought up to date when read.
bool IsLiveField(uint32_t linear, uint32_t size) {
  // Tests whether byte ranges overlap: a word read at 0x46B reaches 0x46C and counts, a dword at
  // 0x468 ends just before it and does not.
  constexpr uint32_t first = 0x46C, last = 0x470;
  return linear <= last && linear + size > first;
}

Memory& Mem() {
  return TheMachine().Mem();
}

uint32_t LinearOf(uint16_t seg, uint16_t off, uint32_t size) {
  const uint32_t linear = FarPtr{off, seg}.Linear();
  if (IsLiveField(linear, size)) {
    Machine& m = TheMachine();
    m.Clk().RefreshBiosTicks();
    m.Service();
  }
  return linear;
}
}  // namespace

uint8_t Peek(uint16_t seg, uint16_t off) {
  return Mem().Read8(LinearOf(seg, off, 1));
}
uint16_t PeekW(uint16_t seg, uint16_t off) {
  return Mem().Read16(LinearOf(seg, off, 2));
}
uint32_t PeekD(uint16_t seg, uint16_t off) {
  return Mem().Read32(LinearOf(seg, off, 4));
}
// A write needs no refresh: the next RefreshBiosTicks sees a changed tick count and sets the clock
// from it.
void Poke(uint16_t seg, uint16_t off, uint8_t value) {
  Mem().Write8(FarPtr{off, seg}.Linear(), value);
}
void PokeW(uint16_t seg, uint16_t off, uint16_t value) {
  Mem().Write16(FarPtr{off, seg}.Linear(), value);
}
void PokeD(uint16_t seg, uint16_t off, uint32_t value) {
  Mem().Write32(FarPtr{off, seg}.Linear(), value);
}

void Intr(uint8_t number, Regs& regs) {
  Machine& m = TheMachine();
  m.Service();
  m.Ints().Raise(number, regs);
}

bool DisableInterrupts() {
  Interrupts& ints = TheMachine().Ints();
  const bool was = ints.Enabled();
  ints.SetEnabled(false);
  return was;
}

// Goes through EnableInterrupts so that Service runs at once; a nested inner pair was handed false
// and leaves interrupts off.
void RestoreInterrupts(bool wasEnabled) {
  if (wasEnabled) {
    EnableInterrupts();
  } else {
    TheMachine().Ints().SetEnabled(false);
  }
}

void EnableInterrupts() {
  Machine& m = TheMachine();
  m.Ints().SetEnabled(true);
  m.Service();
}

// Service runs before the read, so the value reflects what it did; PortOut runs it after, so that
// it sees the write.
uint8_t PortIn(uint16_t port) {
  Machine& m = TheMachine();
  m.Service();
  return m.Ports().In(port);
}

void PortOut(uint16_t port, uint8_t value) {
  Machine& m = TheMachine();
  m.Ports().Out(port, value);
  m.Service();
}

FarPtr GetIntVec(uint8_t number) {
  return TheMachine().Ints().Vector(number);
}
void SetIntVec(uint8_t number, FarPtr address) {
  TheMachine().Ints().SetVector(number, address);
}

}  // namespace pc
