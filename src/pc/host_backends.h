// What the machine asks of the host at boot beyond POSIX: a console on the
// host's terminal (DOORPC_CONSOLE=tty) or on a socket (socket:PATH), and the host side of each line
// (DOORPC_COMn). The programs wire them in (pc/host/backends.h), so that the
// device models stand without the terminal and telnet libraries. A machine
// booted without them has the headless console and idle lines only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pc/config.h"
#include "pc/host/console.h"
#include "pc/host/line_setting.h"
#include "pc/uart.h"

namespace pc {

struct HostBackends {
  std::function<std::unique_ptr<HostConsole>(Machine&, const MachineConfig&)> terminal;
  // The console served on a Unix socket (DOORPC_CONSOLE=socket:PATH).
  std::function<std::unique_ptr<HostConsole>(Machine&, const MachineConfig&)> socket;
  // Opens the host side of a line that is neither none nor idle; a failure
  // leaves no line and says why.
  std::function<std::unique_ptr<SerialLine>(const LineSpec&, std::string* error)> openLine;

  // The terminal's or the socket's console when the configuration asks for
  // it and one is wired, else the headless one.
  std::unique_ptr<HostConsole> MakeConsole(Machine& machine, const MachineConfig& config) const;
  // The host side of a line: none for idle, and none with the reason when
  // it cannot be opened or no backend is wired; the UART is then as if
  // nothing were connected.
  std::unique_ptr<SerialLine> OpenLine(const LineSpec& spec, std::string* error) const;
};

}  // namespace pc
