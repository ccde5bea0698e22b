/*
 * Runs the layer's start routines one after another; the UART driver's operations fill the port
 * table on return.
 */
#include "serial/startup.h"

#include "serial/fossil.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/timers.h"
#include "serial/uart.h"
#include "serial/util.h"

namespace serial {

void StartSerialLayer() {
  StartSerialUtilities();
  StartPortInterface();
  StartFossilDriver();
  StartUartDriver();
  StartTimers();
  StartPortIo();
}

}  // namespace serial
