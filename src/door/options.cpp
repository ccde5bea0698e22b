/*
 * Keeps the program's single DoorRun, handed out by reference, so a change made through Options()
 * is seen everywhere.
 */
#include "door/options.h"

namespace door {

namespace {
DoorRun run;
}

DoorRun& Run() {
  return run;
}

void StartDoorRun() {
  run = DoorRun();
}

}  // namespace door
