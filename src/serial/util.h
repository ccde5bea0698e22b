// Small routines the serial and modem layers share: guarded allocation on the
// door's heap, a range test, hexadecimal text and the PS/2 test.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace serial {

// Start-up routine: a heap request that cannot be met yields no block
// instead of ending the program.
void StartSerialUtilities();

// True and a new block; false and none when memory is exhausted.
bool AllocBlock(void*& block, uint16_t size);
// Releases a block that is set and makes it none.
void FreeBlock(void*& block, uint16_t size);
bool InRange(uint16_t value, uint16_t low, uint16_t high);
// Four upper-case hexadecimal digits, most significant first.
rtl::PString HexWord(uint16_t value);
// The machine is a PS/2 (by the model byte and the system configuration).
bool IsPS2();

}  // namespace serial
