// The sysop's half of the door: the status bar, the hot keys, chat, the file
// prompt and the DOS shell. The door core knows none of it: the half hooks
// itself into the core at start-up, and is the one place that knows both.
#pragma once

namespace door {

// Start-up routine, after the core's: the hot keys and the status bar start,
// and the half takes the local keys from the key wait and the screen from
// DoorInit.
void StartSysop();

}  // namespace door
