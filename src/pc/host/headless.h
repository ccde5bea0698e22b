// The console of a machine without a screen (DOORPC_CONSOLE=none, and tests).
#pragma once
#include <memory>

#include "pc/host/console.h"

namespace pc {

std::unique_ptr<HostConsole> MakeHeadlessConsole(Machine& machine, const MachineConfig& config);

}  // namespace pc
