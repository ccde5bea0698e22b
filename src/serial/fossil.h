// The FOSSIL driver: fills the port operations with requests to a resident
// FOSSIL driver on int 14h. The resident driver keeps the buffers; a port
// record here only caches the settings and the last status answer.
#pragma once
#include <cstdint>

#include "pc/abi/fossil.h"
#include "pc/regs.h"
#include "serial/port.h"

namespace serial {

namespace fossil = pc::fossil;

constexpr uint16_t kFossilInfoRequest = 21;  // bytes asked of DriverInfo

struct FossilDriverState {
  pc::Regs Regs;  // the register block every request goes through
};
FossilDriverState& FossilDriver();

// Start-up routine: a clear register block, the driver installed.
void StartFossilDriver();
// Stores the driver's operations in the table; KickTransmitter does nothing
// (the resident driver starts its own transmitter).
void InstallFossilDriver();

// Loads the register block, raises int 14h, stores the registers back.
void FossilCall();
// The driver information record of the port: kFossilInfoRequest bytes, 255
// where the driver wrote nothing.
void FossilDriverInfo(SerialPort& port, uint8_t (&info)[kFossilInfoRequest]);

// The rate code of the line settings, looked up by baud div 10.
bool FossilRateCode(int32_t baud, uint8_t& code);
int32_t FossilRateBaud(uint8_t code);
// Parity codes of the line settings: None 0, Odd 1, Even 3; Mark and Space have none.
bool FossilParityCode(uint8_t parity, uint8_t& code);

struct FossilOperations {
  SERIAL_DRIVER_OPERATIONS(SERIAL_DECLARE_OPERATION)
};

}  // namespace serial
