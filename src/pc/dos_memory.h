// DOS memory as DOS keeps it: a chain of memory control blocks in
// conventional memory, each block a paragraph of header (type, owner, size)
// and its paragraphs. Free blocks have owner 0; DOS merges free neighbours
// only when it next allocates or resizes, so a freed block keeps its MCB.
#pragma once
#include <cstdint>

#include "pc/dos_errors.h"
#include "pc/memory.h"

namespace pc {

// DOS's own data, below the arena.
namespace DosData {
constexpr uint16_t Segment = 0x0070;
constexpr uint16_t ListOfLists = 0x0026;  // the first MCB's segment is the word before it
constexpr uint16_t BlockDevices = 0x20;   // from the list of lists on
constexpr uint16_t LastDrive = 0x21;
constexpr uint16_t NulDevice = 0x22;     // the NUL device's header, 18 bytes
constexpr uint16_t DiskDevice = 0x0100;  // the header of the disk driver, for int 24h
}  // namespace DosData

// Writes the list of lists and the device headers it names.
void WriteDosData(Memory& memory, uint16_t firstMcb, uint8_t lastDrive, uint8_t drives);

struct MemoryAnswer {
  uint16_t error = DosError::None;
  uint16_t segment = 0;  // the block (its MCB + 1) of an allocation
  uint16_t largest = 0;  // with error 8: the most that could be had
};

class MemoryArena {
 public:
  MemoryArena(Memory& memory, uint16_t firstMcb) : memory_(memory), first_(firstMcb) {}

  uint16_t FirstMcb() const { return first_; }

  // int 21h AH=48h: first fit, owned by owner. Error 7 on a broken chain,
  // 8 with the largest free block when none is large enough.
  MemoryAnswer Allocate(uint16_t paragraphs, uint16_t owner);
  // AH=49h: error 9 when segment - 1 is no MCB.
  uint16_t Free(uint16_t segment);
  // AH=4Ah. A block that cannot grow that far is made as large as it can
  // (as DOS 3 to 6 do) and the answer is 8 with that size.
  MemoryAnswer Resize(uint16_t segment, uint16_t paragraphs);
  // The size of the largest free block, or error 7.
  MemoryAnswer LargestFree();
  // At a process's end: every block it owns is freed.
  uint16_t FreeOwnedBy(uint16_t owner);
  // Walks the chain: error 7 when a block is not "M" or "Z" or runs past
  // the top of memory. visit(mcb) is called for each block in order.
  template <class Visit>
  uint16_t Walk(Visit visit) const;

  uint8_t Type(uint16_t mcb) const;
  uint16_t Owner(uint16_t mcb) const;
  uint16_t Size(uint16_t mcb) const;

 private:
  void SetType(uint16_t mcb, uint8_t type);
  void SetOwner(uint16_t mcb, uint16_t owner);
  void SetSize(uint16_t mcb, uint16_t paragraphs);
  bool IsMcb(uint16_t mcb) const;
  // Merges the free blocks that follow a free block into it.
  uint16_t MergeFollowing(uint16_t mcb);
  // Cuts a block to paragraphs; the rest becomes a free block after it.
  void Split(uint16_t mcb, uint16_t paragraphs);

  Memory& memory_;
  uint16_t first_;
};

template <class Visit>
uint16_t MemoryArena::Walk(Visit visit) const {
  uint32_t mcb = first_;
  for (;;) {
    if (mcb > 0xFFFF || !IsMcb(static_cast<uint16_t>(mcb))) return DosError::ArenaTrashed;
    visit(static_cast<uint16_t>(mcb));
    if (Type(static_cast<uint16_t>(mcb)) == 'Z') return DosError::None;
    mcb += Size(static_cast<uint16_t>(mcb)) + 1u;
  }
}

}  // namespace pc
