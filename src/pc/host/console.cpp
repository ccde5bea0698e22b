/*
 * Picks the machine's console: the terminal when the configuration names it, the headless one
 * otherwise.
 */
#include "pc/host/console.h"

#include "pc/host/headless.h"
#include "pc/host/terminal.h"

namespace pc {

std::unique_ptr<HostConsole> MakeHostConsole(Machine& machine, const MachineConfig& config) {
  if (config.console == ConsoleKind::Terminal) return MakeTerminalConsole(machine, config);
  return MakeHeadlessConsole(machine, config);
}

}  // namespace pc
