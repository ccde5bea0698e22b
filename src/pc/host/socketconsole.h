// The console of a node that runs without a terminal (DOORPC_CONSOLE=
// socket:PATH): the machine is headless, and serves its screen and keyboard
// on a Unix socket that the sysop's console program (tools/console) attaches
// to and detaches from at any time. While nobody is attached it is the
// headless console and nothing more: the listening socket waits in the idle
// call's poll set and costs nothing until someone connects.
#pragma once
#include <memory>

#include "pc/host/console.h"

namespace pc {

std::unique_ptr<HostConsole> MakeSocketConsole(Machine& machine, const MachineConfig& config);

}  // namespace pc
