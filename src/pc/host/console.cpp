#include "pc/host/console.h"

#include "pc/host/headless.h"

namespace pc {

std::unique_ptr<HostConsole> MakeHostConsole(Machine& machine, const MachineConfig& config) {
  return MakeHeadlessConsole(machine, config);
}

}  // namespace pc
