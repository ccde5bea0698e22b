// build/scrawler: boots the emulated PC from the environment, starts every
// subsystem and runs the wall; the exit code is the door's error level.
#include "door/startup.h"
#include "pc/config.h"
#include "pc/host/backends.h"
#include "pc/machine.h"
#include "rtl/system.h"
#include "wall/wall.h"

int main(int argc, char** argv) {
  pc::MachineConfig config = pc::MachineConfig::FromHost(argc, argv);
  // SIGHUP and SIGTERM end the door through its exit procedure in every
  // mode, with or without a line.
  config.hangUpSignals = true;
  pc::Boot(config, pc::AllHostBackends());
  door::StartSubsystems();
  wall::StartWall();
  const int code = rtl::RunProgram(wall::RunWall);
  pc::PowerOff();
  return code;
}
