// The DOS services the shell calls, through int 21h with the real register
// conventions. Names and work areas are passed in the door's data segment.
#pragma once
#include <cstdint>

#include "pc/regs.h"
#include "rtl/pstring.h"

namespace shell {

// Work areas in the run-time library's transfer buffer, which no file
// transfer uses while the shell runs its own calls.
namespace ShellArea {
constexpr uint16_t FindDta = 0x0000;     // 43 bytes: the find-first work area
constexpr uint16_t CurrentDir = 0x0040;  // 64 bytes: int 21h AH=47h fills it
constexpr uint16_t Block = 0x0100;       // data on its way to or from a file
}  // namespace ShellArea

// int 21h with AH = function and the other registers as given.
pc::Regs DosCall(uint8_t function, pc::Regs r = {});
// The error code of an answer: AX with the carry set, else 0.
uint16_t DosErrorOf(const pc::Regs& r);
// Places name as an ASCIIZ string in path slot 0 or 1 of the data segment;
// returns its offset there (DS or ES is the data segment).
uint16_t PlaceName(const rtl::PString& name, int slot = 0);
// DS:DX pointing at a name placed in slot 0.
pc::Regs WithName(const rtl::PString& name);
// The ASCIIZ name at offset of the data segment, as DOS may have changed it.
rtl::PString NameAt(uint16_t offset);

}  // namespace shell
