// Every host backend, as the door's programs wire them into the machine at
// boot: the console on the terminal (ncursesw) or on a socket, and the lines
// of DOORPC_COMn (sockets with telnet framing, standard input and output,
// ptys, serial devices, with UTF-8 for a caller who speaks it).
#pragma once
#include "pc/host_backends.h"

namespace pc {

HostBackends AllHostBackends();

}  // namespace pc
