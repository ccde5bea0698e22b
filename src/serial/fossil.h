// The FOSSIL driver: fills the port operations with requests to a resident
// FOSSIL driver on int 14h. The resident driver keeps the buffers; a port
// record here only caches the settings and the last status answer.
#pragma once
#include <cstdint>

#include "pc/regs.h"
#include "serial/port.h"

namespace serial {

// Requests of int 14h (AH).
namespace FossilRequest {
constexpr uint8_t SetLine = 0x00;
constexpr uint8_t TransmitWait = 0x01;
constexpr uint8_t ReceiveWait = 0x02;
constexpr uint8_t Status = 0x03;
constexpr uint8_t Init = 0x04;
constexpr uint8_t Deinit = 0x05;
constexpr uint8_t Dtr = 0x06;
constexpr uint8_t PurgeOutput = 0x09;
constexpr uint8_t PurgeInput = 0x0A;
constexpr uint8_t TransmitNoWait = 0x0B;
constexpr uint8_t PeekInput = 0x0C;
constexpr uint8_t FlowControl = 0x0F;
constexpr uint8_t DriverInfo = 0x1B;
}  // namespace FossilRequest

constexpr uint16_t kFossilAnswer = 0x1954;   // AX after a successful Init
constexpr uint16_t kFossilInfoRequest = 21;  // bytes asked of DriverInfo

// Bits of the flow-control request.
namespace FossilFlowBits {
constexpr uint8_t ObeyXoff = 0x01, CtsRts = 0x02, SendXoff = 0x08;
}
// Option bits of SetHardwareFlow that FOSSIL flow control needs together.
namespace HardFlowOptions {
constexpr uint16_t Rts = 0x02, Cts = 0x08;
}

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
namespace DriverInfoField {
constexpr uint16_t InSize = 8, InFree = 10, OutSize = 12, OutFree = 14, Rate = 18;
constexpr uint8_t RateShift = 5;
}  // namespace DriverInfoField

// The rate code of bits 5..7 of the line settings, looked up by baud div 10.
bool FossilRateCode(int32_t baud, uint8_t& code);
int32_t FossilRateBaud(uint8_t code);
// Parity codes of bits 3..4: None 0, Odd 1, Even 3; Mark and Space have none.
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
