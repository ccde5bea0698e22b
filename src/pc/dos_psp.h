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

#include "pc/abi/psp.h"
#include "pc/dos_errors.h"
#include "pc/memory.h"

namespace pc {

constexpr uint16_t kFirstMcbSegment = 0x0800;
constexpr uint16_t kMemoryTopSegment = 0xA000;
// The program's own block: its PSP and its 64 KB data segment, all that its
// loader header asks for, so the rest of conventional memory is free.
constexpr uint16_t kProgramParagraphs = 0x1010;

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
