#include "door/dosshell.h"

#include "door/keys.h"
#include "door/options.h"
#include "door/output.h"
#include "shell/envtable.h"
#include "shell/runprogram.h"
#include "shell/swapmask.h"

namespace door {

namespace {
// Any store; a swap file is not reserved on a network drive.
constexpr uint16_t kShellSwapMask = shell::SwapMask::Stores | shell::SwapMask::NoNetReserve;
serial::UartSavedState portState;
}  // namespace

serial::UartSavedState& DoorPortState() {
  return portState;
}

void ShellToDos(const rtl::PString& command) {
  serial::SerialPort* port = Options().LocalMode ? nullptr : Run().port;
  // The door's handler is not in memory while the shell runs: the vector
  // goes back to its owner before the board; DTR and RTS keep the call.
  if (port) {
    // What the caller was last told goes out before the port falls quiet.
    LetOutputDrain();
    serial::Driver().SavePortState(*port, portState);
    serial::Driver().SuspendPort(*port, true);
  }
  const rtl::PString parameters = command.Empty() ? rtl::PString() : rtl::PString("/C ") + command;
  shell::RunProgram(rtl::PString(), parameters, kShellSwapMask, shell::kAllMemory, true);
  if (port) {
    serial::Driver().RestorePortState(*port, portState);
    serial::Driver().ResumePort(*port, true);
  }
}

void SysopShell() {
  SendText("SysOp has left the building...");
  shell::PutEnv("PROMPT=Type \"EXIT\" to return to LiNTEL Version 2.67$_$p$g");
  ShellToDos(rtl::PString());
  DiscardAll();
  SendText("Thnx for waiting.");
}

}  // namespace door
