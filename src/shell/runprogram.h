// RunProgram: a program, a batch file through the command interpreter, or
// the interpreter itself, run with the door swapped out of memory.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace shell {

// program empty: the command interpreter with the parameters. mask: the
// SwapMask bits allowed; needed: the paragraphs the program wants free;
// copyEnvironment: the program gets EnvTable as its environment. Answers
// the result word (RunResult, or how the program ended).
// needed: more than is ever free, so that the door is always swapped out.
constexpr uint16_t kAllMemory = 0xFFFF;

uint16_t RunProgram(rtl::PString program, rtl::PString parameters, uint16_t mask, uint16_t needed,
                    bool copyEnvironment);

// The name of the swap file on DOS before 3.0 in dir: LINTEL.SWP, or the
// first name after it that no file has yet.
rtl::PString OldDosSwapName(const rtl::PString& dir);

}  // namespace shell
