// The system BIOS's serial service on int 14h (functions 00h-03h): line
// settings, send, receive and status on the UARTs whose addresses the BIOS
// data area lists, polled, with the per-port timeouts at 0040:007C.
#pragma once
#include <cstdint>

#include "pc/bios.h"

namespace pc {

namespace Int14 {
constexpr uint8_t Init = 0x00;
constexpr uint8_t Send = 0x01;
constexpr uint8_t Receive = 0x02;
constexpr uint8_t Status = 0x03;
constexpr uint8_t TimedOut = 0x80;  // AH after a send or receive that gave up
}  // namespace Int14

// Installs the service; run after the COM ports are listed in the data area.
void StartBiosSerial(Machine& machine);

}  // namespace pc
