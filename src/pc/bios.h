// The system BIOS's own services and its part of the power-on set-up: the
// equipment word and memory size (int 11h, 12h), the system configuration
// table and model byte in ROM (int 15h C0h), the multitasker idle calls
// (int 15h AX=1000h, int 2Fh AX=1680h) and the timed wait (int 15h 86h).
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

class Machine;
struct Regs;

// A BIOS service: what its interrupt does with the registers.
using BiosService = void (*)(Machine& machine, Regs& regs);
// Points the vector at the service.
void InstallBiosService(Machine& machine, uint8_t number, BiosService serve);

// Sets up the BIOS data area fields and the vectors; run once the devices
// are in (the equipment word counts the serial ports found) and before DOS,
// which chains onto int 2Fh.
void StartBios(Machine& machine);

// The device services, each installed once its device is in: int 1Ah on the
// clock (bios_clock.cpp), int 16h on the keyboard (bios_keyboard.cpp) and
// int 10h on the video adapter (bios_video.cpp). The serial service has
// bios_serial.h.
void StartBiosClock(Machine& machine);
void StartBiosKeyboard(Machine& machine);
void StartBiosVideo(Machine& machine);

// How a service waits: interrupts enabled (as its STI does) while the
// machine sleeps, the flag put back afterwards; the program's awake idle
// calls are kept for after the wait. Returns done() at the end; gives up at
// deadlineUs of machine time.
bool WaitInService(Machine& machine, const std::function<bool()>& done,
                   int64_t deadlineUs = INT64_MAX);

}  // namespace pc
