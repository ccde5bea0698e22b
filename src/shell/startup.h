// The DOS shell's start-up routine.
#pragma once

namespace shell {

// No environment table, no interpreter looked up, the critical-error
// handler of the path lookups registered.
void StartShell();

}  // namespace shell
