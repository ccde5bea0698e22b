#include "door/startup.h"

#include "console/ansi.h"
#include "console/textutil.h"
#include "door/core.h"
#include "door/hostfiles.h"
#include "door/keys.h"
#include "door/options.h"
#include "door/output.h"
#include "door/timelimit.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/heap.h"
#include "rtl/system.h"
#include "serial/fossil.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/timers.h"
#include "serial/uart.h"
#include "serial/util.h"

namespace door {

void StartSubsystems() {
  // The run-time system and the text console.
  rtl::StartSystem();
  rtl::StartFiles();
  rtl::StartHeap();
  rtl::crt::StartCrt();
  // The serial layer: its utilities, the port interface (with the exit
  // procedure that closes every port still open), the FOSSIL driver, the
  // UART driver (installed as the default), the tick timers and
  // the port I/O routines. The DOS shell starts after them once it exists.
  serial::StartSerialUtilities();
  serial::StartPortInterface();
  serial::StartFossilDriver();
  serial::StartUartDriver();
  serial::StartTimers();
  serial::StartPortIo();
  // The local console.
  console::StartAnsi();
  console::StartTextUtil();
  // The door core.
  StartDoorRun();
  StartOutput();
  StartKeys();
  StartDoorCore();
  StartHostFiles();
  StartCallTime();
}

}  // namespace door
