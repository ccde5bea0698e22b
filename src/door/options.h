// The run's switches and mode flags.
#pragma once
#include <cstdint>

namespace serial {
struct SerialPort;
}
namespace modem {
struct ModemRecord;
}

namespace door {

struct DoorOptions {
  bool Ansi = false;
  bool LocalMode = true;
  bool CarrierCheck = true;
  bool Quiet = false;
  bool PipeCodes = true;
  bool MacroCodes = true;
  bool ColorCodes = true;
  bool TimeLimit = true;
  uint8_t Node = 0;
  bool InternalAnsi = false;
};

struct DoorRun {
  DoorOptions options;
  // The caller's port, open from the port start-up to the exit procedure;
  // none in local mode.
  serial::SerialPort* port = nullptr;
  // The modem record on that port, which drops the line when the door hangs up.
  modem::ModemRecord* modem = nullptr;
};
DoorRun& Run();
inline DoorOptions& Options() {
  return Run().options;
}

// Start-up routine: the defaults above, no port.
void StartDoorRun();

}  // namespace door
