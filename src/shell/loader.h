// The resident loader: the code placed in the resident area that releases
// the door's memory, runs the program through EXEC, reads the door back
// from the swap store and returns into the door. It works from the
// resident area alone. The code bytes are far jumps into the machine's
// native routines (the loader's body is native code of this machine).
#pragma once
#include <cstdint>

#include "pc/regs.h"

namespace shell {

// Start-up routine: registers the loader's routines.
void StartLoader();
// Writes the common loader code, the IRET for the divide error, the loader
// entry and the restore routine of method into the resident area of psp.
void PlaceLoader(uint16_t psp, int8_t method);
// Runs the code at psp:offset with CS = DS = psp, as a far JMP there would,
// and answers its registers; the carry is set when no routine lies there.
pc::Regs JumpTo(uint16_t psp, uint16_t offset);

// Before a further block is read back (its descriptor at PSP:02F3): makes
// a free block of exactly its size at its old MCB. False when the chain
// does not allow it.
bool RestoreBlock(uint16_t psp);

// The exit code with which the loader ends the door when it cannot bring
// it back.
constexpr uint8_t kLoaderFailed = 255;

}  // namespace shell
