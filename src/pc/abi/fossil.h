// The FOSSIL interface on int 14h (revision 5): function numbers, the
// signature, the line settings, the status word, the flow-control bits and
// the driver information record.
#pragma once
#include <cstdint>

#include "pc/abi/uart.h"

namespace pc::fossil {

// AH of a call.
namespace Fn {
constexpr uint8_t SetLine = 0x00;
constexpr uint8_t Transmit = 0x01;  // waits for room
constexpr uint8_t Receive = 0x02;   // waits for a byte
constexpr uint8_t Status = 0x03;
constexpr uint8_t Init = 0x04;
constexpr uint8_t Deinit = 0x05;
constexpr uint8_t Dtr = 0x06;
constexpr uint8_t TimerInfo = 0x07;
constexpr uint8_t FlushOutput = 0x08;  // waits until everything is sent
constexpr uint8_t PurgeOutput = 0x09;
constexpr uint8_t PurgeInput = 0x0A;
constexpr uint8_t TransmitNoWait = 0x0B;
constexpr uint8_t PeekInput = 0x0C;
constexpr uint8_t PeekKey = 0x0D;
constexpr uint8_t ReadKey = 0x0E;
constexpr uint8_t FlowControl = 0x0F;
constexpr uint8_t BreakCheck = 0x10;
constexpr uint8_t SetCursor = 0x11;
constexpr uint8_t GetCursor = 0x12;
constexpr uint8_t AnsiWrite = 0x13;
constexpr uint8_t BiosWrite = 0x15;
constexpr uint8_t ReadBlock = 0x18;
constexpr uint8_t WriteBlock = 0x19;
constexpr uint8_t Break = 0x1A;
constexpr uint8_t DriverInfo = 0x1B;
constexpr uint8_t Highest = DriverInfo;
}  // namespace Fn

constexpr uint16_t kSignature = 0x1954;  // AX after init; also at the entry + 6
constexpr uint8_t kRevision = 5;
constexpr uint16_t kNoPort = 0x00FF;     // DX of an init that takes no port
constexpr uint16_t kCtrlCFlag = 0x4F50;  // BX of an init that gives ES:CX a ^C counter

// AL of function 00h and the rate byte of the 1Bh record: the rate code in
// bits 5..7, parity in 3..4 (01 odd, 11 even, 00 and 10 none), two stop bits
// in bit 2, the word length less 5 in 0..1.
namespace Line {
constexpr uint8_t RateShift = 5;
constexpr uint8_t ParityShift = 3;
constexpr uint8_t ParityMask = 0x18;
constexpr uint8_t ParityOdd = 0x08, ParityEven = 0x18;
constexpr uint8_t StopAndLength = 0x07;
}  // namespace Line
// The speed of each rate code.
constexpr uint32_t kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// The status word of functions 00h, 01h and 03h.
namespace Status {
constexpr uint16_t InputReady = 0x0100;
constexpr uint16_t InputOverrun = 0x0200;
constexpr uint16_t OutputRoom = 0x2000;
constexpr uint16_t OutputEmpty = 0x4000;
constexpr uint16_t AlwaysSet = 0x0008;
constexpr uint16_t ModemLines = uart::Msr::Lines;  // as the UART shows them
constexpr uint16_t Carrier = uart::Msr::Dcd;
}  // namespace Status

// AL of function 0Fh.
namespace Flow {
constexpr uint8_t ObeyXoff = 0x01;  // hold output on a received XOFF
constexpr uint8_t CtsRts = 0x02;    // hold output while CTS is low; drop RTS when full
constexpr uint8_t SendXoff = 0x08;  // send XOFF when the input is nearly full
constexpr uint8_t Known = ObeyXoff | CtsRts | SendXoff;
}  // namespace Flow

// The record of function 1Bh.
namespace Info {
constexpr uint16_t Size = 0;      // word: bytes in the record
constexpr uint16_t Major = 2;     // byte: interface revision
constexpr uint16_t Minor = 3;     // byte: driver revision
constexpr uint16_t Ident = 4;     // far pointer to the driver's name, ASCIIZ
constexpr uint16_t InSize = 8;    // word
constexpr uint16_t InFree = 10;   // word
constexpr uint16_t OutSize = 12;  // word
constexpr uint16_t OutFree = 14;  // word
constexpr uint16_t Columns = 16;  // byte
constexpr uint16_t Rows = 17;     // byte
constexpr uint16_t Rate = 18;     // byte: line settings as in function 00h
constexpr uint16_t Length = 19;
}  // namespace Info

}  // namespace pc::fossil
