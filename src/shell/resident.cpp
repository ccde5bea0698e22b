/*
 * Carries the swap control data and the block descriptors between C++ structures and fixed offsets
 * in memory, where the loader can reach them once the door is swapped out. The layout exists in
 * memory only as these offsets, so the writing and the reading half of each pair must change
 * together. Undoing redirections relies on the duplicates stored in the resident area, so it has
 * to run before that area is overwritten.
 */
#include "shell/resident.h"

#include <cstring>

#include "pc/abi/dos.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "shell/doscall.h"

namespace shell {

namespace {
namespace ControlAt {
constexpr uint16_t XmsEntry = 0;
constexpr uint16_t StartMcb = 4;
constexpr uint16_t ProgramMcb = 6;
constexpr uint16_t EnvironmentMcb = 8;
constexpr uint16_t KeepMcb = 10;
constexpr uint16_t PageFrame = 12;
constexpr uint16_t Handle = 14;
constexpr uint16_t Blocks = 16;
constexpr uint16_t Method = 18;
// The name starts at byte 19, right after the one-byte method, and its 81 bytes end the block at
// exactly 100.
constexpr uint16_t SwapName = kSwapNameAt - Resident::Control;
}  // namespace ControlAt

uint16_t At(uint16_t off) {
  return static_cast<uint16_t>(Resident::Control + off);
}
}  // namespace

void WriteControl(uint16_t psp, const SwapControl& c) {
  pc::PokeW(psp, At(ControlAt::XmsEntry), c.xmsEntry.offset);
  pc::PokeW(psp, At(ControlAt::XmsEntry + 2), c.xmsEntry.segment);
  pc::PokeW(psp, At(ControlAt::StartMcb), c.startMcb);
  pc::PokeW(psp, At(ControlAt::ProgramMcb), c.programMcb);
  pc::PokeW(psp, At(ControlAt::EnvironmentMcb), c.environmentMcb);
  pc::PokeW(psp, At(ControlAt::KeepMcb), c.keepMcb);
  pc::PokeW(psp, At(ControlAt::PageFrame), c.pageFrame);
  pc::PokeW(psp, At(ControlAt::Handle), c.handle);
  pc::PokeW(psp, At(ControlAt::Blocks), c.blocks);
  // A signed value in one byte: Chain, -1, is stored as FFh, and the cast in ReadControl makes it
  // -1 again.
  pc::Poke(psp, At(ControlAt::Method), static_cast<uint8_t>(c.method));
  for (uint16_t i = 0; i < kSwapNameBytes; ++i) {
    pc::Poke(psp, At(static_cast<uint16_t>(ControlAt::SwapName + i)),
             static_cast<uint8_t>(c.swapName[i]));
  }
}

SwapControl ReadControl(uint16_t psp) {
  SwapControl c;
  c.xmsEntry = pc::FarPtr{pc::PeekW(psp, At(ControlAt::XmsEntry)),
                          pc::PeekW(psp, At(ControlAt::XmsEntry + 2))};
  c.startMcb = pc::PeekW(psp, At(ControlAt::StartMcb));
  c.programMcb = pc::PeekW(psp, At(ControlAt::ProgramMcb));
  c.environmentMcb = pc::PeekW(psp, At(ControlAt::EnvironmentMcb));
  c.keepMcb = pc::PeekW(psp, At(ControlAt::KeepMcb));
  c.pageFrame = pc::PeekW(psp, At(ControlAt::PageFrame));
  c.handle = pc::PeekW(psp, At(ControlAt::Handle));
  c.blocks = pc::PeekW(psp, At(ControlAt::Blocks));
  c.method = static_cast<int8_t>(pc::Peek(psp, At(ControlAt::Method)));
  for (uint16_t i = 0; i < kSwapNameBytes; ++i) {
    c.swapName[i] =
        static_cast<char>(pc::Peek(psp, At(static_cast<uint16_t>(ControlAt::SwapName + i))));
  }
  // Forces an end on the name, whatever the last byte in memory was.
  c.swapName[kSwapNameBytes - 1] = 0;
  return c;
}

// Fills 10 of the 16 descriptor bytes and leaves the other 6 untouched, so a caller that stores
// the full 16 clears them first.
void WriteDescriptor(uint16_t seg, uint16_t off, const SwapDescriptor& d) {
  pc::PokeW(seg, off, d.mcb);
  pc::PokeW(seg, static_cast<uint16_t>(off + 2), d.size);
  pc::PokeW(seg, static_cast<uint16_t>(off + 4), d.dataOffset);
  pc::PokeW(seg, static_cast<uint16_t>(off + 6), d.saved);
  pc::PokeW(seg, static_cast<uint16_t>(off + 8), d.following);
}

SwapDescriptor ReadDescriptor(uint16_t seg, uint16_t off) {
  SwapDescriptor d;
  d.mcb = pc::PeekW(seg, off);
  d.size = pc::PeekW(seg, static_cast<uint16_t>(off + 2));
  d.dataOffset = pc::PeekW(seg, static_cast<uint16_t>(off + 4));
  d.saved = pc::PeekW(seg, static_cast<uint16_t>(off + 6));
  d.following = pc::PeekW(seg, static_cast<uint16_t>(off + 8));
  return d;
}

void UndoRedirections(uint16_t psp, uint16_t upTo) {
  for (uint16_t h = 0; h < upTo; ++h) {
    const uint16_t duplicate = pc::PeekW(psp, static_cast<uint16_t>(Resident::Duplicates + 2 * h));
    if (duplicate == kNoDuplicate) continue;
    pc::Regs force;
    force.bx = duplicate;
    force.cx = h;
    // Forcing the duplicate onto h also closes the redirected file there. The duplicate must stay
    // open until this is done, as it holds the last way back to the old file.
    DosCall(pc::DosFn::ForceDuplicateHandle, force);
    pc::Regs close;
    close.bx = duplicate;
    DosCall(pc::DosFn::Close, close);
  }
}

// Copies upwards byte by byte, so a target that starts inside the source would overwrite bytes not
// yet read. Linear addresses let the copy run past the end of a segment.
void CopyMemory(pc::FarPtr to, pc::FarPtr from, uint32_t bytes) {
  pc::Memory& memory = pc::AddressSpace();
  const uint32_t dst = to.Linear(), src = from.Linear();
  for (uint32_t i = 0; i < bytes; ++i) memory.Write8(dst + i, memory.Read8(src + i));
}

}  // namespace shell
