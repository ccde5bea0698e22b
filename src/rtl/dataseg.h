// The run-time library's data in the machine's conventional memory. As in a
// real program, the data segment follows the PSP: DOS reads and writes go
// through a transfer buffer there, file names are passed from there, and the
// heap lives in it too, so a block can be handed to DOS by its address.
#pragma once
#include <cstdint>

#include "pc/memory.h"

namespace rtl {

namespace DataArea {
constexpr uint16_t kPspParagraphs = 0x10;  // the PSP is 256 bytes
constexpr uint16_t Transfer = 0x0000;
constexpr uint16_t TransferSize = 0x2000;
constexpr uint16_t Path = 0x2000;  // two zero-terminated names of up to 127 bytes
constexpr uint16_t PathSize = 0x80;
constexpr uint16_t Heap = 0x2100;
constexpr uint16_t EventWaitFlag = 0x4FE0;  // a byte after the heap's 12,000
}  // namespace DataArea

// PSP segment + 10h; set by StartSystem.
uint16_t DataSegment();
// The host address of a byte of the data segment, and back.
uint8_t* DataAt(uint16_t offset);
// A pointer outside the machine's memory gives the null address.
pc::FarPtr FarOf(const void* p);

}  // namespace rtl
