#include "door/startup.h"

#include "console/ansi.h"
#include "console/textutil.h"
#include "door/core.h"
#include "door/hostfiles.h"
#include "door/keys.h"
#include "door/options.h"
#include "door/output.h"
#include "door/sysop.h"
#include "door/timelimit.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/heap.h"
#include "rtl/system.h"
#include "serial/startup.h"
#include "shell/startup.h"

namespace door {

void StartSubsystems() {
  // The run-time system and the text console.
  rtl::StartSystem();
  rtl::StartFiles();
  rtl::StartHeap();
  rtl::crt::StartCrt();
  // The serial layer, then the DOS shell.
  serial::StartSerialLayer();
  shell::StartShell();
  // The local console.
  console::StartAnsi();
  console::StartTextUtil();
  // The door core.
  StartDoorRun();
  StartOutput();
  StartKeys();
  StartDoorCore();
  // The sysop's half, hooked into the core.
  StartSysop();
  StartHostFiles();
  StartCallTime();
}

}  // namespace door
