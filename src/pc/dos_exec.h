// EXEC on this machine. A program is loaded as DOS loads one (an environment
// block and a program block with its own PSP, both owned by the child, the
// handle table inherited) and then runs as a host process:
// - COMMAND.COM, wherever it lies, is the command interpreter: an empty tail
//   runs the host's interactive shell, "/C command" runs sh -c command;
// - a .COM or .EXE file that is a host executable runs as it is, its command
//   tail split into arguments at blanks (double quotes group);
// - a program registered by its file name runs in-process (tests).
// Standard input, output and error are the child's handles 0 to 2: a file
// (the redirections), the null device, or the console (the terminal, which
// the local screen gives up meanwhile; without one, input from /dev/null).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pc/memory.h"

namespace pc {

struct ExecRequest {
  std::string program;       // DOS name of the program file
  uint16_t environment = 0;  // segment of the block to copy, 0: the parent's
  std::string commandTail;   // without its length byte and CR
  FarPtr fcb1, fcb2;
};

// What a program run in-process sees of its load.
struct ExecContext {
  uint16_t psp = 0;
  uint16_t environment = 0;
  std::string commandTail;
};
using NativeProgram = std::function<uint8_t(const ExecContext&)>;

// The host form of a DOS PROMPT: $p the directory, $g ">", $_ a new line and
// the rest of DOS's codes as far as a POSIX shell's PS1 can show them.
std::string HostPrompt(const std::string& dosPrompt);

}  // namespace pc
