// The few places where the program's native code meets the machine other
// than through its instructions (cpu.h) and the machine's services (the
// software interrupts). Above pc/ these are the only way in; each stands for
// something a DOS program does with its own code and memory.
#pragma once
#include <cstddef>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

// Code of the program's at an address: a C++ function that vectors and far
// calls reach (an interrupt handler, a routine left resident).
FarPtr RegisterNative(NativeHandler handler);
// CALL FAR into the code at an address, as a chaining handler calls the one
// it replaced or a program a driver's entry point. Not a delivery point: the
// code called runs at once, as it would.
void CallFar(FarPtr address, Regs& regs);
// The address space as the processor's string moves reach it, for block
// moves of the run-time library (video memory, the data segment, swapped
// memory).
Memory& AddressSpace();
// A message for whoever started the program (a board's log), on the host's
// standard error; never on the screen.
void WriteHostError(const char* bytes, size_t count);
// The signal by which the host asks the program to end (a board's SIGHUP or
// SIGTERM), or 0.
int EndSignal();

}  // namespace pc
