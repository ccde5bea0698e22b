// The sysop's DOS shell: the command interpreter run with the door swapped
// out, the caller's port quiet meanwhile.
#pragma once
#include "rtl/pstring.h"
#include "serial/port.h"

namespace door {

// The port's registers while the shell runs.
serial::UartSavedState& DoorPortState();

// Runs command through the command interpreter (an interactive one when
// it is empty) with the door swapped out.
void ShellToDos(const rtl::PString& command);

// Alt-J: the caller is told, the shell runs with the door's prompt, and
// what the caller typed meanwhile is dropped.
void SysopShell();

}  // namespace door
