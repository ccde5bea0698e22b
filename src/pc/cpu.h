// What the door's code does as machine instructions: memory access, INT n,
// CLI/STI/PUSHF/POPF and IN/OUT. Each of these is a delivery point of the
// machine (host input taken in, pending IRQs delivered) where the real one
// could take an interrupt.
#pragma once
#include <cstdint>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

uint8_t Peek(uint16_t seg, uint16_t off);
uint16_t PeekW(uint16_t seg, uint16_t off);
uint32_t PeekD(uint16_t seg, uint16_t off);
void Poke(uint16_t seg, uint16_t off, uint8_t value);
void PokeW(uint16_t seg, uint16_t off, uint16_t value);
void PokeD(uint16_t seg, uint16_t off, uint32_t value);

void Intr(uint8_t number, Regs& regs);

// PUSHF; CLI. Returns whether interrupts were enabled, for RestoreInterrupts.
bool DisableInterrupts();
// POPF: puts the flag back as it was; nests safely.
void RestoreInterrupts(bool wasEnabled);
// STI.
void EnableInterrupts();

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

FarPtr GetIntVec(uint8_t number);
void SetIntVec(uint8_t number, FarPtr address);

}  // namespace pc
