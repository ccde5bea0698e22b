#include "shell/loader.h"

#include "pc/abi/dos.h"
#include "pc/abi/psp.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "pc/trace_events.h"
#include "rtl/system.h"
#include "shell/doscall.h"
#include "shell/resident.h"
#include "shell/swapstore.h"

namespace shell {

namespace {

namespace Fn = pc::DosFn;

constexpr uint8_t kJumpFar = 0xEA;
constexpr uint8_t kIret = 0xCF;
constexpr uint8_t kRetNear = 0xC3;
constexpr uint8_t kNop = 0x90;

struct LoaderRoutines {
  pc::FarPtr restoreBlock, entry, restoreStore;
};
// Filled by StartLoader; PlaceLoader copies these addresses into the PSP.
LoaderRoutines routines;

// Writes five bytes: the opcode, then the offset and segment words in the order JumpTo reads them.
void PutJump(uint16_t psp, uint16_t at, pc::FarPtr target) {
  pc::Poke(psp, at, kJumpFar);
  pc::PokeW(psp, static_cast<uint16_t>(at + 1), target.offset);
  pc::PokeW(psp, static_cast<uint16_t>(at + 3), target.segment);
}

uint16_t Type(uint16_t mcb) {
  return pc::Peek(mcb, pc::Mcb::Type);
}
uint16_t Owner(uint16_t mcb) {
  return pc::PeekW(mcb, pc::Mcb::Owner);
}
uint16_t Size(uint16_t mcb) {
  return pc::PeekW(mcb, pc::Mcb::Paragraphs);
}
bool IsMcb(uint16_t mcb) {
  return Type(mcb) == pc::Mcb::More || Type(mcb) == pc::Mcb::Last;
}
void SetMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
  pc::Poke(mcb, pc::Mcb::Type, type);
  pc::PokeW(mcb, pc::Mcb::Owner, owner);
  pc::PokeW(mcb, pc::Mcb::Paragraphs, size);
}

// The loader cannot bring the door back: the store is given up and DOS
// ends the process.
[[noreturn]] void Fail(StoreStream& store) {
  store.Release();
  pc::Regs r;
  r.SetAl(kLoaderFailed);
  DosCall(Fn::Exit, r);
  rtl::ProcessEnded(kLoaderFailed);
}

// Returns through the address pushed on the loader's stack.
void ReturnIntoDoor(uint16_t psp) {
  // The stack holds a far return address, offset word first and segment word two bytes above it.
  const uint16_t sp = pc::PeekW(psp, Resident::LoaderStackPointer);
  const pc::FarPtr back{pc::PeekW(psp, sp), pc::PeekW(psp, static_cast<uint16_t>(sp + 2))};
  pc::Regs r;
  r.ds = psp;
  pc::CallFar(back, r);
}

void ReleaseMemory(uint16_t psp, const SwapControl& control) {
  pc::Regs resize;
  resize.es = psp;
  resize.bx = pc::PeekW(psp, LoaderData::KeepParagraphs);
  DosCall(Fn::Resize, resize);
  // The 32-bit counter lets a step past 0xFFFF end the walk instead of wrapping to low memory.
  for (uint32_t mcb = control.startMcb; mcb <= 0xFFFF;) {
    const auto m = static_cast<uint16_t>(mcb);
    if (!IsMcb(m)) break;
    // Type and size are read before Free can change the header. An MCB at 0x2000 with 0x10
    // paragraphs has its memory at 0x2001 and its successor at 0x2011.
    const bool last = Type(m) == pc::Mcb::Last;
    const uint32_t next = mcb + Size(m) + 1u;
    if (Owner(m) == psp && m != control.programMcb && m != control.keepMcb) {
      pc::Regs free;
      free.es = static_cast<uint16_t>(m + 1);
      DosCall(Fn::Free, free);
      // The PSP must not go on naming an environment that has been freed; RestoreBlock puts the
      // segment back.
      if (m == control.environmentMcb) pc::PokeW(psp, pc::Psp::EnvironmentSegment, 0);
    }
    if (last) break;
    mcb = next;
  }
}

void PutHandlesBack(uint16_t psp) {
  for (uint16_t i = 0; i < kDuplicateSlots; ++i) {
    pc::Poke(psp, static_cast<uint16_t>(pc::Psp::Handles + kFirstDuplicateSlot + i),
             pc::Peek(psp, static_cast<uint16_t>(Resident::SavedDuplicateSlots + i)));
  }
  UndoRedirections(psp, 3);
}

void LoaderEntry(pc::Regs& regs) {
  const uint16_t psp = regs.ds;
  const SwapControl control = ReadControl(psp);
  const bool release = pc::Peek(psp, LoaderData::ReleaseMemory) != 0;
  const pc::FarPtr envSource{pc::PeekW(psp, LoaderData::EnvironmentSource),
                             pc::PeekW(psp, LoaderData::EnvironmentSource + 2)};
  // The environment is copied first because its source may lie in memory that ReleaseMemory gives
  // up.
  if (release && !envSource.IsNull()) {
    CopyMemory(pc::FarPtr{Resident::End, psp}, envSource,
               pc::PeekW(psp, LoaderData::EnvironmentWords) * 2u);
  }
  if (release) ReleaseMemory(psp, control);

  pc::Regs exec;
  exec.SetAl(0);
  exec.ds = psp;
  exec.dx = Resident::ProgramPath;
  exec.es = psp;
  exec.bx = Resident::ExecBlock;
  exec = DosCall(Fn::Exec, exec);
  // Kept in the PSP before further DOS calls, so that the outcome of the start outlives them.
  pc::PokeW(psp, Resident::ExecAx, exec.ax);
  pc::PokeW(psp, Resident::ExecFlags, exec.flags);
  PutHandlesBack(psp);

  if (control.method == Method::None) return ReturnIntoDoor(psp);
  if (control.method == Method::Chain) {
    // Carry means the program never started, so there is no exit code of its own to pass on.
    const uint8_t code = exec.Carry() ? kLoaderFailed : DosCall(Fn::ReturnCode).Al();
    pc::Regs exit;
    exit.SetAl(code);
    DosCall(Fn::Exit, exit);
    rtl::ProcessEnded(code);
  }
  StoreStream store(control, pc::FarPtr{Resident::XmsMove, psp}, pc::FarPtr{kSwapNameAt, psp});
  pc::Regs resize;
  resize.es = psp;
  // The door's own block must regain its recorded size before its contents can be read back; if
  // DOS refuses, there is nothing to return to.
  resize.bx = ReadDescriptor(psp, Resident::Descriptor).size;
  if (DosCall(Fn::Resize, resize).Carry()) Fail(store);
  if (JumpTo(psp, Resident::RestoreRoutine).Carry()) Fail(store);
  ReturnIntoDoor(psp);
}

// The door's memory read back in the order and sizes it was written.
void RestoreStore(pc::Regs& regs) {
  const uint16_t psp = regs.ds;
  const SwapControl control = ReadControl(psp);
  StoreStream store(control, pc::FarPtr{Resident::XmsMove, psp}, pc::FarPtr{kSwapNameAt, psp});
  if (!store.Reopen()) Fail(store);
  SwapDescriptor d = ReadDescriptor(psp, Resident::Descriptor);
  if (!store.ReadParagraphs(pc::FarPtr{0, static_cast<uint16_t>(psp + Resident::kParagraphs)},
                            d.saved)) {
    Fail(store);
  }
  while (d.following > 0) {
    if (!store.ReadBytes(pc::FarPtr{Resident::Descriptor, psp}, kDescriptorBytes)) Fail(store);
    d = ReadDescriptor(psp, Resident::Descriptor);
    if (JumpTo(psp, pc::PeekW(psp, Resident::RestoreBlockAddress)).Carry()) Fail(store);
    if (!store.ReadParagraphs(pc::FarPtr{0, d.mcb}, d.saved)) Fail(store);
  }
  pc::trace::Emit<pc::trace::Ev::SwappedIn>(StoreName(control.method));
  store.Release();
}

}  // namespace

void StartLoader() {
  // Carry set means failure, which is what callers of JumpTo test.
  routines.restoreBlock = pc::RegisterNative([](pc::Regs& r) { r.SetCarry(!RestoreBlock(r.ds)); });
  routines.entry = pc::RegisterNative(&LoaderEntry);
  routines.restoreStore = pc::RegisterNative(&RestoreStore);
}

void PlaceLoader(uint16_t psp, int8_t method) {
  // The fill has to precede the jumps, which are written over the start of these areas.
  for (uint16_t i = 0; i < Resident::kLoaderCodeBytes; ++i) {
    pc::Poke(psp, static_cast<uint16_t>(Resident::LoaderCode + i), kNop);
  }
  for (uint16_t i = 0; i < Resident::kRestoreRoutineBytes; ++i) {
    pc::Poke(psp, static_cast<uint16_t>(Resident::RestoreRoutine + i), kNop);
  }
  PutJump(psp, Resident::LoaderCode, routines.restoreBlock);
  pc::PokeW(psp, Resident::RestoreBlockAddress, Resident::LoaderCode);
  pc::Poke(psp, Resident::DivideIret, kIret);
  PutJump(psp, Resident::LoaderEntry, routines.entry);
  const bool store = method == Method::Ems || method == Method::Xms || method == Method::File;
  if (store) {
    PutJump(psp, Resident::RestoreRoutine, routines.restoreStore);
  } else {
    // With nothing stored, a plain return makes JumpTo answer success without doing any work.
    pc::Poke(psp, Resident::RestoreRoutine, kRetNear);
  }
}

pc::Regs JumpTo(uint16_t psp, uint16_t offset) {
  pc::Regs r;
  r.ds = psp;
  const uint8_t opcode = pc::Peek(psp, offset);
  if (opcode == kJumpFar) {
    const pc::FarPtr target{pc::PeekW(psp, static_cast<uint16_t>(offset + 1)),
                            pc::PeekW(psp, static_cast<uint16_t>(offset + 3))};
    pc::CallFar(target, r);
  } else {
    // A near return counts as success; any other byte, such as the NOP fill, counts as failure.
    r.SetCarry(opcode != kRetNear);
  }
  return r;
}

bool RestoreBlock(uint16_t psp) {
  SwapControl control = ReadControl(psp);
  const SwapDescriptor d = ReadDescriptor(psp, Resident::Descriptor);
  const uint16_t target = d.mcb;
  uint16_t m = control.startMcb;
  if (m > target) return false;
  // Stops at the block that is or contains target. The sum is taken in 32 bits so that it cannot
  // wrap.
  while (static_cast<uint32_t>(m) + Size(m) < target) {
    if (!IsMcb(m) || Type(m) == pc::Mcb::Last) return false;
    m = static_cast<uint16_t>(m + Size(m) + 1);
  }
  if (!IsMcb(m)) return false;
  if (m != target) {  // inside a block: it must be free, and is split there
    if (Owner(m) != 0) return false;
    const uint8_t type = static_cast<uint8_t>(Type(m));
    const uint16_t size = Size(m);
    // The new header uses one paragraph. Splitting 0x100 paragraphs at 0x2000 for target 0x2040
    // leaves 0x3F in front and 0xC0 behind, and the second part inherits the type, so a last block
    // stays last.
    SetMcb(m, pc::Mcb::More, 0, static_cast<uint16_t>(target - m - 1));
    SetMcb(target, type, 0, static_cast<uint16_t>(size - (target - m)));
  }
  if (Owner(target) != 0) return false;
  // Joins free neighbours until the block is large enough; each join also gains the neighbour's
  // header paragraph.
  while (Size(target) < d.size) {
    if (Type(target) != pc::Mcb::More) return false;
    const auto next = static_cast<uint16_t>(target + Size(target) + 1);
    if (!IsMcb(next) || Owner(next) != 0) return false;
    SetMcb(target, static_cast<uint8_t>(Type(next)), 0,
           static_cast<uint16_t>(Size(target) + Size(next) + 1));
  }
  if (Size(target) > d.size) {
    const auto rest = static_cast<uint16_t>(target + d.size + 1);
    // The remainder is written first, since it needs the type and size that the next call
    // overwrites. Cutting 0x100 to 0x40 leaves 0xBF at target + 0x41.
    SetMcb(rest, static_cast<uint8_t>(Type(target)), 0,
           static_cast<uint16_t>(Size(target) - d.size - 1));
    SetMcb(target, pc::Mcb::More, 0, d.size);
  }
  // The next search begins here, so descriptors have to come in ascending MCB order; a lower
  // target is refused at the top.
  control.startMcb = target;
  WriteControl(psp, control);
  if (target == control.environmentMcb) {
    pc::PokeW(psp, pc::Psp::EnvironmentSegment, static_cast<uint16_t>(target + 1));
  }
  return true;
}

}  // namespace shell
