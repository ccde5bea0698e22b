// The console on the terminal the program runs in (DOORPC_CONSOLE=tty): the
// machine's text screen drawn with ncursesw, the terminal's keys typed into
// the BIOS keyboard.
#pragma once
#include <memory>

#include "pc/host/console.h"

namespace pc {

std::unique_ptr<HostConsole> MakeTerminalConsole(Machine& machine, const MachineConfig& config);

}  // namespace pc
