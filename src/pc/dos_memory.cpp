/*
 * Writes DOS's own tables into memory and keeps the chain of memory control blocks there.
 * MemoryArena stores no copy of the chain, just where it starts, so types, owners and sizes are
 * read from the headers at each step. Allocate and Resize first merge free neighbours and then cut
 * off the surplus with Split. Free and FreeOwnedBy change owners and leave the merging to a later
 * call.
 */
#include "pc/dos_memory.h"

#include <algorithm>

#include "pc/dos_psp.h"

namespace pc {

namespace {
// The chain may not run past the top of the first megabyte.
constexpr uint32_t kLastParagraph = 0xFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFF;
constexpr uint16_t kCharacterDevice = 0x8000;
constexpr uint16_t kNulDevice = 0x0004;
constexpr uint16_t kRemovableMedia = 0x0800;

// Each header is written as the end of its own chain, so the headers are not linked to each other.
// The name must supply eight bytes, padded by the caller.
void WriteDeviceHeader(Memory& memory, uint16_t off, uint16_t attributes, const char* name) {
  const uint32_t at = FarPtr{off, DosData::Segment}.Linear();
  memory.Write32(at, kEndOfChain);
  memory.Write16(at + 4, attributes);
  for (int i = 0; i < 8; ++i) memory.Write8(at + 10 + i, static_cast<uint8_t>(name[i]));
}
}  // namespace

void WriteDosData(Memory& memory, uint16_t firstMcb, uint8_t lastDrive, uint8_t drives) {
  const uint32_t lol = FarPtr{DosData::ListOfLists, DosData::Segment}.Linear();
  memory.Write16(lol - 2, firstMcb);
  memory.Write8(lol + DosData::BlockDevices, drives);
  memory.Write8(lol + DosData::LastDrive, lastDrive);
  WriteDeviceHeader(memory, DosData::ListOfLists + DosData::NulDevice,
                    kCharacterDevice | kNulDevice, "NUL     ");
  // A block device names its units by number, not by name.
  WriteDeviceHeader(memory, DosData::DiskDevice, kRemovableMedia, "\x1A\0\0\0\0\0\0\0");
}

uint8_t MemoryArena::Type(uint16_t mcb) const {
  return memory_.Read8(FarPtr{Mcb::Type, mcb}.Linear());
}
uint16_t MemoryArena::Owner(uint16_t mcb) const {
  return memory_.Read16(FarPtr{Mcb::Owner, mcb}.Linear());
}
uint16_t MemoryArena::Size(uint16_t mcb) const {
  return memory_.Read16(FarPtr{Mcb::Paragraphs, mcb}.Linear());
}
void MemoryArena::SetType(uint16_t mcb, uint8_t type) {
  memory_.Write8(FarPtr{Mcb::Type, mcb}.Linear(), type);
}
void MemoryArena::SetOwner(uint16_t mcb, uint16_t owner) {
  memory_.Write16(FarPtr{Mcb::Owner, mcb}.Linear(), owner);
}
void MemoryArena::SetSize(uint16_t mcb, uint16_t paragraphs) {
  memory_.Write16(FarPtr{Mcb::Paragraphs, mcb}.Linear(), paragraphs);
}

// The sum is made in 32 bits so that an oversized block cannot wrap round and pass. A block at
// 0x9FFF with 0x6000 paragraphs ends at 0x10000 and is accepted; one paragraph more is refused.
bool MemoryArena::IsMcb(uint16_t mcb) const {
  const uint8_t type = Type(mcb);
  if (type != Mcb::More && type != Mcb::Last) return false;
  return mcb + 1u + Size(mcb) <= kLastParagraph + 1u;
}

// An absorbed header becomes usable space too, so blocks of 0x10 and 0x20 paragraphs merge into
// 0x31. Taking over the absorbed type makes this block Last when it swallows the end of the chain,
// which ends the loop.
uint16_t MemoryArena::MergeFollowing(uint16_t mcb) {
  while (Type(mcb) == Mcb::More) {
    const auto next = static_cast<uint16_t>(mcb + Size(mcb) + 1);
    if (!IsMcb(next)) return DosError::ArenaTrashed;
    if (Owner(next) != 0) break;
    const uint32_t merged = Size(mcb) + 1u + Size(next);
    if (merged > 0xFFFF) break;
    SetType(mcb, Type(next));
    SetSize(mcb, static_cast<uint16_t>(merged));
  }
  return DosError::None;
}

void MemoryArena::Split(uint16_t mcb, uint16_t paragraphs) {
  const uint16_t size = Size(mcb);
  if (paragraphs >= size) return;
  const auto rest = static_cast<uint16_t>(mcb + 1 + paragraphs);
  // The type must be copied before the block is marked More below, or a chain that ended here
  // would lose its end. Cutting 0x100 paragraphs to 0x40 puts the new header at mcb + 0x41 with
  // 0xBF paragraphs.
  SetType(rest, Type(mcb));
  SetOwner(rest, 0);
  SetSize(rest, static_cast<uint16_t>(size - paragraphs - 1));
  for (uint16_t i = 5; i < 16; ++i) memory_.Write8(FarPtr{i, rest}.Linear(), 0);
  SetType(mcb, Mcb::More);
  SetSize(mcb, paragraphs);
}

MemoryAnswer MemoryArena::Allocate(uint16_t paragraphs, uint16_t owner) {
  MemoryAnswer answer;
  uint16_t fit = 0;
  bool found = false;
  uint16_t error = DosError::None;
  // Walks by hand: merging changes the sizes the walk steps by.
  uint32_t mcb = first_;
  for (;;) {
    if (mcb > kLastParagraph || !IsMcb(static_cast<uint16_t>(mcb))) {
      error = DosError::ArenaTrashed;
      break;
    }
    const auto at = static_cast<uint16_t>(mcb);
    if (Owner(at) == 0) {
      error = MergeFollowing(at);
      if (error != DosError::None) break;
      answer.largest = std::max(answer.largest, Size(at));
      // The walk goes on after a fit is found, so that later free blocks are merged too and a
      // break further on fails the request before anything is cut.
      if (!found && Size(at) >= paragraphs) {
        fit = at;
        found = true;
      }
    }
    if (Type(at) == Mcb::Last) break;
    mcb += Size(at) + 1u;
  }
  if (error != DosError::None) return MemoryAnswer{error, 0, 0};
  if (!found) {
    answer.error = DosError::InsufficientMemory;
    return answer;
  }
  Split(fit, paragraphs);
  SetOwner(fit, owner);
  answer.segment = static_cast<uint16_t>(fit + 1);
  return answer;
}

uint16_t MemoryArena::Free(uint16_t segment) {
  const auto mcb = static_cast<uint16_t>(segment - 1);
  if (segment == 0 || !IsMcb(mcb)) return DosError::InvalidBlock;
  SetOwner(mcb, 0);
  return DosError::None;
}

MemoryAnswer MemoryArena::Resize(uint16_t segment, uint16_t paragraphs) {
  const auto mcb = static_cast<uint16_t>(segment - 1);
  if (segment == 0 || !IsMcb(mcb)) return MemoryAnswer{DosError::InvalidBlock, 0, 0};
  if (paragraphs > Size(mcb)) {
    // Growing takes the free blocks after it; the owner stays for the merge.
    const uint16_t owner = Owner(mcb);
    SetOwner(mcb, 0);
    const uint16_t error = MergeFollowing(mcb);
    // The owner is put back before the error is looked at, so a broken chain does not leave the
    // block free.
    SetOwner(mcb, owner);
    if (error != DosError::None) return MemoryAnswer{error, 0, 0};
    if (paragraphs > Size(mcb)) {
      return MemoryAnswer{DosError::InsufficientMemory, segment, Size(mcb)};
    }
  }
  Split(mcb, paragraphs);
  return MemoryAnswer{DosError::None, segment, 0};
}

MemoryAnswer MemoryArena::LargestFree() {
  // An allocation that cannot succeed answers with the largest block, after
  // merging as a real request would.
  MemoryAnswer a = Allocate(0xFFFF, 0);
  if (a.error == DosError::None) {
    // The whole 0xFFFF paragraphs were free; give them back.
    Free(a.segment);
    return MemoryAnswer{DosError::None, 0, 0xFFFF};
  }
  if (a.error == DosError::InsufficientMemory) a.error = DosError::None;
  return a;
}

// Changing the owner alone leaves intact the sizes that the walk steps by. On a broken chain, the
// blocks before the break have already been freed.
uint16_t MemoryArena::FreeOwnedBy(uint16_t owner) {
  return Walk([&](uint16_t mcb) {
    if (Owner(mcb) == owner) SetOwner(mcb, 0);
  });
}

}  // namespace pc
