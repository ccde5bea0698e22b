// The answers to the program's questions of what only the host knows: the
// caller's terminal on a port's line, text in the host's character set
// (pc/abi/host_query.h).
#pragma once

namespace pc {

class Machine;

// Hooks the multiplex interrupt, passing on what is not ours.
void StartHostQuery(Machine& machine);

}  // namespace pc
