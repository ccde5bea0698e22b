// SwapExec: the door's memory into the prepared store, the resident area
// set up, and the hand-over to the loader; and what the door does when the
// loader returns into it.
#pragma once
#include <cstdint>

#include "pc/memory.h"
#include "rtl/pstring.h"
#include "shell/redirections.h"

namespace shell {

// Start-up routine: registers the door's return point.
void StartSwapExec();

// mode: a SwapMask (swapping), kNoSwap or kChainMode. environment: a block
// of environmentBytes at a paragraph boundary, or null to inherit the
// door's. Answers the result word of RunProgram.
uint16_t SwapExec(int32_t mode, const rtl::PString& program, const rtl::PString& parameters,
                  uint16_t environmentBytes, pc::FarPtr environment,
                  const Redirections& redirections);

// Points standard handle h at the named file (">" in front: appended to)
// and stores the duplicate that keeps the old one (FFFFh for an empty
// name). Answers 0 or the DOS error code.
uint16_t RedirectStdHandle(const rtl::PString& name, uint16_t h, uint16_t& duplicate);

}  // namespace shell
