// The machine's serial hardware at boot: the UARTs of DOORPC_COMn at their
// addresses, wired to their lines and left as a board leaves a port it has
// open, the BIOS data area's COM addresses, and the BIOS's handler for
// unexpected hardware interrupts.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "pc/abi/com.h"
#include "pc/config.h"
#include "pc/pic.h"
#include "pc/uart.h"

namespace pc {

constexpr int kComPorts = com::kPorts;

using ComPlace = com::Place;
// Where COMn (index 0..7) sits on this model: COM3 and COM4 of a PS/2 use
// the PS/2 addresses.
ComPlace ComPlaceOf(int index, Model model);

// The speed a board leaves on a line that has no speed of its own.
constexpr uint32_t kBoardBaud = 38400;

class Machine;
struct HostBackends;

using ComPorts = std::array<std::unique_ptr<Uart>, kComPorts>;
ComPorts BootComPorts(Machine& machine, Pics& pics, const HostBackends& backends);

}  // namespace pc
