// The serial layer's start-up routines in the order they must run.
#pragma once

namespace serial {

// Utilities, the port interface (with the exit procedure that closes every
// port still open), the FOSSIL driver, the UART driver (installed as the
// default), the tick timers and the port I/O routines.
void StartSerialLayer();

}  // namespace serial
