// Remote mode's port start-up: the door takes over the port the board left
// open with the caller on it, through the driver the board is set up for.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

// The interrupt vector of a hardware IRQ line: 0x0A..0x0F for IRQ 2..7 on the
// first controller, 0x70..0x77 for IRQ 8..15 on the second; 0 for IRQ 0 and 1
// (the timer and the keyboard) and anything above 15, which no port can use.
uint8_t VectorOfIrq(uint8_t irq);

// Opens the caller's port as the board left it and sets the handshake lines,
// the flow control and the modem record; returns only when the port is open
// and (with carrier checking) the caller is there.
void OpenDoorPort();

// A start-up failure: the message and the code on the local console only,
// then the program ends with that code.
[[noreturn]] void StartupError(uint8_t exitCode, const rtl::PString& message);

}  // namespace door
