// The layout DOS gives a process: its program segment prefix and the memory
// control block before each block of conventional memory.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

namespace Psp {
constexpr uint16_t Int20 = 0x00;            // CD 20: terminate
constexpr uint16_t MemoryTop = 0x02;        // first segment past the program's memory
constexpr uint16_t TerminateVector = 0x0A;  // copies of int 22h, 23h and 24h
constexpr uint16_t BreakVector = 0x0E;
constexpr uint16_t CriticalVector = 0x12;
constexpr uint16_t ParentPsp = 0x16;
constexpr uint16_t Handles = 0x18;  // 20 bytes, FFh = unused
constexpr uint16_t EnvironmentSegment = 0x2C;
constexpr uint16_t HandleCount = 0x32;
constexpr uint16_t HandlePointer = 0x34;  // far pointer to the handle table
constexpr uint16_t PreviousPsp = 0x38;
constexpr uint16_t DosVersion = 0x40;  // what int 21h AH=30h reports (DOS 5+)
constexpr uint16_t DosCall = 0x50;     // CD 21 CB
constexpr uint16_t Fcb1 = 0x5C;
constexpr uint16_t Fcb2 = 0x6C;
constexpr uint16_t CommandTail = 0x80;  // length, text, CR
constexpr uint16_t Size = 0x100;
}  // namespace Psp

namespace Mcb {
constexpr uint16_t Type = 0x00;  // 'M', or 'Z' for the last block
constexpr uint16_t Owner = 0x01;
constexpr uint16_t Paragraphs = 0x03;
constexpr uint16_t Name = 0x08;  // 8 bytes, the owner's program name
constexpr uint8_t More = 'M';
constexpr uint8_t Last = 'Z';
}  // namespace Mcb

constexpr uint16_t kHandlesPerProcess = 20;
constexpr uint8_t kUnusedHandle = 0xFF;
constexpr size_t kMaxCommandTail = 126;             // bytes of text between the length and the CR
constexpr size_t kMaxEnvironmentVariables = 32768;  // bytes of NAME=value pairs in a block

}  // namespace pc
