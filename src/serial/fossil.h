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

void FossilOpenPort(SerialPort*& port, uint8_t comNumber, int32_t baud, uint8_t parity,
                    uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                    uint16_t options);
void FossilOpenPortAsFound(SerialPort*& port, uint8_t comNumber, uint16_t inSize, uint16_t outSize);
void FossilClosePort(SerialPort*& port);
void FossilSetLine(SerialPort& port, int32_t baud, uint8_t parity, uint8_t dataBits,
                   uint8_t stopBits);
void FossilGetLine(SerialPort& port, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                   uint8_t& stopBits, bool fromHardware);
void FossilSetModemLines(SerialPort& port, bool dtr, bool rts);
void FossilGetModemLines(SerialPort& port, bool& dtr, bool& rts);
void FossilGetChar(SerialPort& port, uint8_t& ch);
void FossilPeekChar(SerialPort& port, uint8_t& ch, uint16_t position);
void FossilPutChar(SerialPort& port, uint8_t ch);
void FossilKickTransmitter(SerialPort& port);
bool FossilCharReady(SerialPort& port);
bool FossilTransmitReady(SerialPort& port);
void FossilSendBreak(SerialPort& port);
void FossilResumePort(SerialPort& port, bool installHandler);
void FossilSuspendPort(SerialPort& port, bool restoreVector);
void FossilSavePortState(SerialPort& port, UartSavedState& state);
void FossilRestorePortState(SerialPort& port, const UartSavedState& state);
uint8_t FossilLineStatus(SerialPort& port);
uint8_t FossilModemStatus(SerialPort& port);
void FossilSetHardwareFlow(SerialPort& port, bool enable, uint16_t fullLevel, uint16_t resumeLevel,
                           uint16_t options);
uint8_t FossilHardwareFlowState(SerialPort& port);
void FossilSetSoftwareFlow(SerialPort& port, bool enable, uint16_t fullLevel, uint16_t resumeLevel,
                           uint16_t options);
uint8_t FossilSoftwareFlowState(SerialPort& port);
void FossilSetFlowChars(SerialPort& port, uint8_t xonChar, uint8_t xoffChar, bool resume);
void FossilBufferStatus(SerialPort& port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                        uint16_t& outUsed);
void FossilFlushBuffers(SerialPort& port, bool input, bool output);
void FossilSetUartAddress(uint8_t comNumber, uint16_t base, uint8_t irq, uint8_t vector);

}  // namespace serial
