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
  static void OpenPort(SerialPort*& port, uint8_t comNumber, int32_t baud, uint8_t parity,
                       uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                       uint16_t options);
  static void OpenPortAsFound(SerialPort*& port, uint8_t comNumber, uint16_t inSize,
                              uint16_t outSize);
  static void ClosePort(SerialPort*& port);
  static void SetLine(SerialPort& port, int32_t baud, uint8_t parity, uint8_t dataBits,
                      uint8_t stopBits);
  static void GetLine(SerialPort& port, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                      uint8_t& stopBits, bool fromHardware);
  static void SetModemLines(SerialPort& port, bool dtr, bool rts);
  static void GetModemLines(SerialPort& port, bool& dtr, bool& rts);
  static void GetChar(SerialPort& port, uint8_t& ch);
  static void PeekChar(SerialPort& port, uint8_t& ch, uint16_t position);
  static void PutChar(SerialPort& port, uint8_t ch);
  static void KickTransmitter(SerialPort& port);
  static bool CharReady(SerialPort& port);
  static bool TransmitReady(SerialPort& port);
  static void SendBreak(SerialPort& port);
  static void ResumePort(SerialPort& port, bool installHandler);
  static void SuspendPort(SerialPort& port, bool restoreVector);
  static void SavePortState(SerialPort& port, UartSavedState& state);
  static void RestorePortState(SerialPort& port, const UartSavedState& state);
  static uint8_t LineStatus(SerialPort& port);
  static uint8_t ModemStatus(SerialPort& port);
  static void SetHardwareFlow(SerialPort& port, bool enable, uint16_t fullLevel,
                              uint16_t resumeLevel, uint16_t options);
  static uint8_t HardwareFlowState(SerialPort& port);
  static void SetSoftwareFlow(SerialPort& port, bool enable, uint16_t fullLevel,
                              uint16_t resumeLevel, uint16_t options);
  static uint8_t SoftwareFlowState(SerialPort& port);
  static void SetFlowChars(SerialPort& port, uint8_t xonChar, uint8_t xoffChar, bool resume);
  static void BufferStatus(SerialPort& port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                           uint16_t& outUsed);
  static void FlushBuffers(SerialPort& port, bool input, bool output);
  static void SetUartAddress(uint8_t comNumber, uint16_t base, uint8_t irq, uint8_t vector);
};

}  // namespace serial
