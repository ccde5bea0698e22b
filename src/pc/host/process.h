// A host program run to its end with the standard descriptors it is given,
// as the machine's EXEC runs one: the machine waits for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct HostProcess {
  std::vector<std::string> argv;         // argv[0] is the file run (searched along PATH if no "/")
  std::vector<std::string> environment;  // NAME=value
  std::string directory;                 // its working directory
  int standard[3] = {-1, -1, -1};        // descriptors for 0, 1, 2; -1: /dev/null
};

struct HostExit {
  int startError = 0;  // errno when it could not be started
  bool signalled = false;
  int status = 0;  // the exit code, or the signal that ended it
};

// Nothing else of this process reaches the program: every other descriptor
// (a caller's line among them) is closed for it. It runs in a process group
// of its own, the terminal's foreground when its standard input is the
// door's terminal, so Ctrl-C and Ctrl-\ from the terminal are the program's
// while the machine waits; on another terminal (an attached console's) it
// leads a session with that terminal as its own. A hang-up signal ends the wait: the group is hung
// up on, and killed when it has not ended within half a second.
HostExit RunHostProcess(const HostProcess& process);

}  // namespace pc
