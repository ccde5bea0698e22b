// The start-up routines of every subsystem, in the order the program runs
// them before its own flow. Tests call it to begin from a clean state.
#pragma once

namespace door {

void StartSubsystems();

}  // namespace door
