// The registers of an 8250-family UART (8250B, 16450, 16550, 16550A) and
// their bits, as the data sheets give them.
#pragma once
#include <cstdint>

namespace pc::uart {

// Offsets from the base port.
namespace Reg {
constexpr uint8_t Data = 0;  // receive/transmit buffer; divisor low with DLAB
constexpr uint8_t Ier = 1;   // divisor high with DLAB
constexpr uint8_t Iir = 2;   // read; FIFO control when written
constexpr uint8_t Fcr = 2;
constexpr uint8_t Lcr = 3;
constexpr uint8_t Mcr = 4;
constexpr uint8_t Lsr = 5;
constexpr uint8_t Msr = 6;
constexpr uint8_t Scratch = 7;
}  // namespace Reg

namespace Ier {
constexpr uint8_t ReceivedData = 0x01;
constexpr uint8_t TransmitEmpty = 0x02;
constexpr uint8_t LineStatus = 0x04;
constexpr uint8_t ModemStatus = 0x08;
constexpr uint8_t Writable = 0x0F;
}  // namespace Ier

namespace Iir {
constexpr uint8_t NonePending = 0x01;
constexpr uint8_t ModemStatus = 0x00;
constexpr uint8_t TransmitEmpty = 0x02;
constexpr uint8_t ReceivedData = 0x04;
constexpr uint8_t LineStatus = 0x06;
constexpr uint8_t Timeout = 0x0C;
constexpr uint8_t Id = 0x0F;            // the pending interrupt
constexpr uint8_t Cause = 0x06;         // the same without the 16550A's timeout bit
constexpr uint8_t Reserved = 0x30;      // read as 0
constexpr uint8_t FifoUnusable = 0x80;  // a 16550 with its FIFO switched on
constexpr uint8_t FifoEnabled = 0xC0;   // a 16550A with its FIFOs switched on
}  // namespace Iir

namespace Fcr {
constexpr uint8_t Enable = 0x01;
constexpr uint8_t ResetReceive = 0x02;
constexpr uint8_t ResetTransmit = 0x04;
constexpr uint8_t TriggerMask = 0xC0;  // receive interrupt at 1, 4, 8 or 14 bytes
constexpr uint8_t Trigger1 = 0x00, Trigger4 = 0x40, Trigger8 = 0x80, Trigger14 = 0xC0;
}  // namespace Fcr

namespace Lcr {
constexpr uint8_t WordLength = 0x03;  // 5 to 8 bits
constexpr uint8_t TwoStopBits = 0x04;
constexpr uint8_t ParityEnable = 0x08;
constexpr uint8_t EvenParity = 0x10;
constexpr uint8_t StickParity = 0x20;  // mark, or space with EvenParity
constexpr uint8_t Break = 0x40;
constexpr uint8_t Dlab = 0x80;
}  // namespace Lcr

namespace Mcr {
constexpr uint8_t Dtr = 0x01;
constexpr uint8_t Rts = 0x02;
constexpr uint8_t Out1 = 0x04;
constexpr uint8_t Out2 = 0x08;  // gates the interrupt output on a PC
constexpr uint8_t Loop = 0x10;
constexpr uint8_t Writable = 0x1F;
}  // namespace Mcr

namespace Lsr {
constexpr uint8_t DataReady = 0x01;
constexpr uint8_t Overrun = 0x02;
constexpr uint8_t Parity = 0x04;
constexpr uint8_t Framing = 0x08;
constexpr uint8_t Break = 0x10;
constexpr uint8_t HoldingEmpty = 0x20;
constexpr uint8_t TransmitterEmpty = 0x40;
constexpr uint8_t FifoError = 0x80;
constexpr uint8_t Errors = Overrun | Parity | Framing | Break;
constexpr uint8_t CharErrors = Parity | Framing | Break;  // travel with a byte
}  // namespace Lsr

namespace Msr {
constexpr uint8_t DeltaCts = 0x01;
constexpr uint8_t DeltaDsr = 0x02;
constexpr uint8_t TrailingRi = 0x04;
constexpr uint8_t DeltaDcd = 0x08;
constexpr uint8_t Deltas = 0x0F;
constexpr uint8_t Cts = 0x10;
constexpr uint8_t Dsr = 0x20;
constexpr uint8_t Ri = 0x40;
constexpr uint8_t Dcd = 0x80;
constexpr uint8_t Lines = 0xF0;
}  // namespace Msr

}  // namespace pc::uart
