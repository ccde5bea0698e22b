/*
 * Chooses the host's console and serial lines by calling a wired-in factory where one fits, with
 * the headless console or no line as the fallback.
 */
#include "pc/host_backends.h"

#include "pc/host/headless.h"

namespace pc {

std::unique_ptr<HostConsole> HostBackends::MakeConsole(Machine& machine,
                                                       const MachineConfig& config) const {
  if (config.console == ConsoleKind::Terminal && terminal) return terminal(machine, config);
  if (config.console == ConsoleKind::Socket && socket) return socket(machine, config);
  return MakeHeadlessConsole(machine, config);
}

std::unique_ptr<SerialLine> HostBackends::OpenLine(const LineSpec& spec, std::string* error) const {
  // Cleared first, so a null line for none or idle leaves no stale reason behind.
  if (error) error->clear();
  if (spec.kind == LineKind::None || spec.kind == LineKind::Idle) return nullptr;
  if (!openLine) {
    if (error) *error = "no line backend is wired into this program";
    return nullptr;
  }
  return openLine(spec, error);
}

}  // namespace pc
