// The resident area: PSP:005C to PSP:057F, where the loader and everything
// it needs lie while the door's memory is swapped out. The loader reads
// only from here; the door's own data is gone meanwhile.
#pragma once
#include <cstdint>

#include "pc/memory.h"

namespace shell {

namespace Resident {
constexpr uint16_t Start = 0x005C;
constexpr uint16_t DoorStack = 0x005C;  // segment, then pointer
constexpr uint16_t Fcb1 = 0x0060;
constexpr uint16_t Fcb2 = 0x0070;
constexpr uint16_t DoorTail = 0x0080;
constexpr uint16_t ExecBlock = 0x0082;
constexpr uint16_t LoaderStackPointer = 0x0090;
constexpr uint16_t SavedVector0 = 0x0092;
constexpr uint16_t SavedHandles = 0x0096;
constexpr uint16_t SavedHandleCount = 0x00AA;
constexpr uint16_t SavedHandlePointer = 0x00AC;
constexpr uint16_t SavedDuplicateSlots = 0x00B0;  // handle-table entries 5 to 10
constexpr uint16_t Duplicates = 0x00B6;           // of handles 0, 1, 2; FFFFh: none
constexpr uint16_t ProgramPath = 0x00BC;
constexpr uint16_t CommandTail = 0x010E;
constexpr uint16_t LoaderStack = 0x028E;
constexpr uint16_t Control = 0x028F;
constexpr uint16_t Descriptor = 0x02F3;
constexpr uint16_t XmsMove = 0x0303;
constexpr uint16_t ExecAx = 0x0313;
constexpr uint16_t ExecFlags = 0x0315;
constexpr uint16_t RestoreBlockAddress = 0x0317;
constexpr uint16_t LoaderCode = 0x031A;  // RestoreBlock first
constexpr uint16_t DivideIret = 0x0405;
constexpr uint16_t LoaderEntry = 0x0406;
constexpr uint16_t RestoreRoutine = 0x04D0;
constexpr uint16_t End = 0x0580;  // the program's environment copy goes here
constexpr uint16_t Size = End - Start;
constexpr uint16_t kParagraphs = 0x58;  // what the door keeps, with the PSP's first bytes
constexpr uint16_t kLoaderCodeBytes = 438;
constexpr uint16_t kRestoreRoutineBytes = 168;
constexpr uint16_t kProgramPathBytes = 82;
constexpr uint16_t kCommandTailBytes = 257;
}  // namespace Resident

// The loader's own variables, inside its code as position-dependent code
// keeps them: where the environment for the program is and what memory the
// door keeps while it runs.
namespace LoaderData {
constexpr uint16_t EnvironmentSource = 0x0330;  // far pointer; null: none to copy
constexpr uint16_t EnvironmentWords = 0x0334;
constexpr uint16_t KeepParagraphs = 0x0336;
constexpr uint16_t ReleaseMemory = 0x0338;  // byte: 1 when blocks are released
}  // namespace LoaderData

// Methods of the swap control data.
namespace Method {
constexpr int8_t None = 0;
constexpr int8_t Ems = 1;
constexpr int8_t Xms = 2;
constexpr int8_t File = 4;
constexpr int8_t Chain = -1;
}  // namespace Method

// The store of a method, as the trace names it.
constexpr const char* StoreName(int8_t method) {
  return method == Method::Ems ? "EMS" : method == Method::Xms ? "XMS" : "a file";
}

constexpr uint16_t kSwapNameBytes = 81;

// The swap control data, kept by the door while preparing and copied to
// PSP:028F (100 bytes, in this order) before the hand-over.
struct SwapControl {
  pc::FarPtr xmsEntry;
  uint16_t startMcb = 0;  // where the walks for the further blocks start
  uint16_t programMcb = 0;
  uint16_t environmentMcb = 0;
  uint16_t keepMcb = 0;  // the block that stays in memory, or 0
  uint16_t pageFrame = 0;
  uint16_t handle = 0;
  uint16_t blocks = 0;  // further blocks
  int8_t method = Method::None;
  char swapName[kSwapNameBytes] = {};
};
constexpr uint16_t kControlBytes = 100;
constexpr uint16_t kSwapNameAt = Resident::Control + 19;  // the name within it
void WriteControl(uint16_t psp, const SwapControl& control);
SwapControl ReadControl(uint16_t psp);

// One saved memory block.
struct SwapDescriptor {
  uint16_t mcb = 0;
  uint16_t size = 0;        // paragraphs, as its MCB gave it
  uint16_t dataOffset = 0;  // from the MCB: 0590h for the program block, else 0
  uint16_t saved = 0;       // paragraphs saved
  uint16_t following = 0;   // further blocks after this one
};
constexpr uint16_t kDescriptorBytes = 16;
constexpr uint16_t kProgramDataOffset = 0x0590;
void WriteDescriptor(uint16_t seg, uint16_t off, const SwapDescriptor& d);
SwapDescriptor ReadDescriptor(uint16_t seg, uint16_t off);

// The handle-table entries the redirections use, saved at
// Resident::SavedDuplicateSlots.
constexpr uint16_t kFirstDuplicateSlot = 5;
constexpr uint16_t kDuplicateSlots = 6;    // entries 5 to 10
constexpr uint16_t kNoDuplicate = 0xFFFF;  // at Resident::Duplicates: not redirected
// Points the redirected standard handles below upTo back at what they were
// (the duplicates kept at Resident::Duplicates) and closes the duplicates.
void UndoRedirections(uint16_t psp, uint16_t upTo);

// Moves bytes within conventional memory, as REP MOVSB would.
void CopyMemory(pc::FarPtr to, pc::FarPtr from, uint32_t bytes);

}  // namespace shell
