// The program's process in conventional memory: its environment block and
// program segment prefix, each behind a memory control block, and the handle
// table in the PSP that maps a process's handles to system file entries.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos_errors.h"
#include "pc/memory.h"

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

constexpr uint16_t kFirstMcbSegment = 0x0800;
constexpr uint16_t kMemoryTopSegment = 0xA000;
// The program's own block: its PSP and its 64 KB data segment, all that its
// loader header asks for, so the rest of conventional memory is free.
constexpr uint16_t kProgramParagraphs = 0x1010;
constexpr uint16_t kHandlesPerProcess = 20;
constexpr uint8_t kUnusedHandle = 0xFF;
constexpr size_t kMaxCommandTail = 126;
constexpr size_t kMaxEnvironmentVariables = 32768;

struct ProcessSetup {
  std::vector<std::pair<std::string, std::string>> environment;  // in the block's order
  std::string programPath;                                       // DOS form
  std::string commandTail;
  uint8_t dosMajor = 6, dosMinor = 22;
  // System file entries of handles 0 to 4 (the standard devices).
  uint8_t standardHandles[5] = {kUnusedHandle, kUnusedHandle, kUnusedHandle, kUnusedHandle,
                                kUnusedHandle};
};

struct ProcessSegments {
  uint16_t environment = 0;
  uint16_t psp = 0;
};

// Writes the environment block and the PSP from kFirstMcbSegment on, the
// rest of conventional memory a free block; the interrupt vectors 22h to
// 24h must be in place.
ProcessSegments BuildProcess(Memory& memory, const ProcessSetup& setup);

struct PspSetup {
  uint16_t environment = 0;
  uint16_t memoryTop = 0;
  uint16_t parent = 0;
  std::string commandTail;
  uint8_t dosMajor = 6, dosMinor = 22;
  std::array<uint8_t, kHandlesPerProcess> handles = [] {
    std::array<uint8_t, kHandlesPerProcess> closed;
    closed.fill(kUnusedHandle);
    return closed;
  }();
};
// A program segment prefix at psp, with the vectors 22h to 24h copied in.
void WritePsp(Memory& memory, uint16_t psp, const PspSetup& setup);

// The environment block's bytes: NAME=value\0 ... \0, the word 1 and the
// program's path. Variables past 32 KB are left out, as DOS has no room.
std::string EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& environment,
                             std::string_view programPath);

// A process's handles as its PSP maps them, through the table pointer and
// size at PSP:34h and PSP:32h, which a program may move and enlarge.
class HandleTable {
 public:
  HandleTable(Memory& memory, uint16_t psp) : memory_(memory), psp_(psp) {}
  std::optional<uint8_t> Lookup(uint16_t handle) const;
  // The lowest free handle now points at entry; error 4 when none is free.
  DosResult<uint16_t> Allocate(uint8_t entry);
  void Free(uint16_t handle);
  uint16_t Count() const;
  // handle (below Count) now points at entry.
  void Set(uint16_t handle, uint8_t entry);

 private:
  uint32_t SlotOf(uint16_t handle) const;
  Memory& memory_;
  uint16_t psp_;
};

}  // namespace pc
