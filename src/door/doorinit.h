// A door run's start and end: DoorInit, called first by the program, and
// DoorExitProc, which it installs at the head of the exit chain so that it
// runs at every end of the program.
#pragma once

namespace door {

// Exit codes of the door's own ends; a command-line error ends with its
// SwitchError number (switches.h).
namespace ExitCode {
constexpr int Normal = 0;
constexpr int NoCarrier = 99;
// SIGHUP or SIGTERM in local mode or with the carrier check off: this plus
// the signal's number (129, 143), as a shell reports a door it killed.
constexpr int SignalBase = 128;
}  // namespace ExitCode

void DoorInit();
void DoorExitProc();

}  // namespace door
