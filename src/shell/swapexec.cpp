/*
 * Swaps the door out, runs a program from the resident area of the PSP and takes the door up
 * again. SwapExec saves that area, writes the door's memory to the store, then fills the area with
 * the loader, its data and the EXEC block and jumps there. The far return address on the loader's
 * stack leads to DoorReturn, which puts the PSP back and leaves the result in the shared state for
 * SwapExec to answer. StartSwapExec must have run before, and a mode above 0 needs a store
 * prepared by PrepareSwap.
 */
#include "shell/swapexec.h"

#include <array>

#include "pc/abi/dos.h"
#include "pc/abi/psp.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "pc/trace_events.h"
#include "rtl/dataseg.h"
#include "rtl/system.h"
#include "shell/doscall.h"
#include "shell/loader.h"
#include "shell/resident.h"
#include "shell/swapmask.h"
#include "shell/swapstore.h"

namespace shell {

namespace {

namespace Fn = pc::DosFn;

constexpr uint8_t kParseSkipSeparators = 0x01;
constexpr uint16_t kStandardHandles = 5;
constexpr uint16_t kFcbBytes = 16;
constexpr uint8_t kCarriageReturn = 0x0D;
// 028Ah, the top four bytes of the loader's stack, which grows down from there.
constexpr uint16_t kReturnAddress = Resident::LoaderStack - 4;  // a far return address
constexpr uint16_t kMoveArea = 0x0120;                          // in the transfer buffer

// Shared by SwapExec and DoorReturn, which have no other link: DoorReturn is entered through the
// loader and can hand its result over only here.
struct SwapExecState {
  pc::FarPtr doorReturn;
  std::array<uint8_t, Resident::Size> savedArea{};  // PSP:005C to 057F before the hand-over
  uint16_t result = 0;
};
SwapExecState state;

uint16_t Psp() {
  return rtl::System().prefixSeg;
}

void SaveArea(uint16_t psp) {
  for (uint16_t i = 0; i < Resident::Size; ++i) {
    state.savedArea[i] = pc::Peek(psp, static_cast<uint16_t>(Resident::Start + i));
  }
}

void RestoreArea(uint16_t psp) {
  for (uint16_t i = 0; i < Resident::Size; ++i) {
    pc::Poke(psp, static_cast<uint16_t>(Resident::Start + i), state.savedArea[i]);
  }
}

void CopyBytes(uint16_t psp, uint16_t to, uint16_t from, uint16_t count) {
  CopyMemory(pc::FarPtr{to, psp}, pc::FarPtr{from, psp}, count);
}

// The handle table, its size and its pointer as they were before.
void RestoreHandles(uint16_t psp) {
  CopyBytes(psp, pc::Psp::Handles, Resident::SavedHandles, pc::kHandlesPerProcess);
  // Six bytes are the table's size, a word, and the far pointer that follows it. Both copies come
  // from the resident area, so this must run before RestoreArea.
  CopyBytes(psp, pc::Psp::HandleCount, Resident::SavedHandleCount, 6);
}

void Close(uint16_t handle) {
  pc::Regs r;
  r.bx = handle;
  DosCall(Fn::Close, r);
}

// The door's memory into the store: the program block from PSP:0580, then
// each further block's descriptor and its MCB with its paragraphs.
uint16_t SwapOut(StoreStream& store, const SwapControl& control, SwapDescriptor d) {
  const uint16_t psp = Psp();
  pc::FarPtr from{0, static_cast<uint16_t>(psp + Resident::kParagraphs)};
  // Wider than a segment, so that a step past FFFFh ends the walk instead of wrapping to low
  // memory. It is kept between rounds, so the search goes on behind the last block found and takes
  // none twice.
  uint32_t next = control.startMcb;
  while (true) {
    if (!store.WriteParagraphs(from, d.saved)) return RunResult::StoreWriteFailed;
    if (d.following == 0) break;
    uint16_t found = 0;
    while (next <= 0xFFFF) {
      const auto m = static_cast<uint16_t>(next);
      const uint8_t type = pc::Peek(m, pc::Mcb::Type);
      if (type != pc::Mcb::More && type != pc::Mcb::Last) break;
      // The next MCB lies behind this one's own paragraph and its data: 3000h with 0Fh paragraphs
      // leads to 3010h. It is advanced before the test, so a match also moves the walk on.
      next += pc::PeekW(m, pc::Mcb::Paragraphs) + 1u;
      // The program block has been written already and the kept block stays in memory, so neither
      // may be taken as a further block.
      if (pc::PeekW(m, pc::Mcb::Owner) == psp && m != control.programMcb && m != control.keepMcb) {
        found = m;
        break;
      }
      if (type == pc::Mcb::Last) break;
    }
    // The chain ended or was damaged before the promised number of blocks turned up.
    if (found == 0) return RunResult::BlockLost;
    const uint16_t size = pc::PeekW(found, pc::Mcb::Paragraphs);
    // One paragraph more than the size, because the MCB is saved along with its block.
    d = SwapDescriptor{found, size, 0, static_cast<uint16_t>(size + 1),
                       static_cast<uint16_t>(d.following - 1)};
    const uint16_t data = rtl::DataSegment();
    // WriteDescriptor sets 10 bytes, but 16 go to the store; clearing keeps old contents of the
    // work area out of it.
    for (uint16_t i = 0; i < kDescriptorBytes; ++i) {
      pc::Poke(data, static_cast<uint16_t>(ShellArea::Block + i), 0);
    }
    WriteDescriptor(data, ShellArea::Block, d);
    if (!store.WriteBytes(pc::FarPtr{ShellArea::Block, data}, kDescriptorBytes)) {
      return RunResult::StoreWriteFailed;
    }
    from = pc::FarPtr{0, found};
  }
  return store.FinishWriting() ? 0 : RunResult::StoreWriteFailed;
}

// Only the five standard handles go to the program.
void PrepareHandles(uint16_t psp, bool newDos) {
  // The saved copies must be taken before the changes below, as RestoreHandles has nothing else to
  // go by.
  CopyBytes(psp, Resident::SavedHandles, pc::Psp::Handles, pc::kHandlesPerProcess);
  CopyBytes(psp, Resident::SavedHandleCount, pc::Psp::HandleCount, 6);
  pc::PokeW(psp, pc::Psp::HandleCount, pc::kHandlesPerProcess);
  const pc::FarPtr table{pc::PeekW(psp, pc::Psp::HandlePointer),
                         pc::PeekW(psp, pc::Psp::HandlePointer + 2)};
  // The table may have been moved out of the PSP. Its five standard entries are brought back and
  // the pointer is set to the PSP, so that the program gets them from there.
  if (newDos && !(table == pc::FarPtr{pc::Psp::Handles, psp})) {
    CopyMemory(pc::FarPtr{pc::Psp::Handles, psp}, table, kStandardHandles);
    pc::PokeW(psp, pc::Psp::HandlePointer, pc::Psp::Handles);
    pc::PokeW(psp, pc::Psp::HandlePointer + 2, psp);
  }
  for (uint16_t h = kStandardHandles; h < pc::kHandlesPerProcess; ++h) {
    // Overwrites the entry without closing the file, so the door's files stay open and return with
    // the saved table.
    pc::Poke(psp, static_cast<uint16_t>(pc::Psp::Handles + h), pc::kUnusedHandle);
  }
}

void PokeString(uint16_t seg, uint16_t off, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    pc::Poke(seg, static_cast<uint16_t>(off + i), static_cast<uint8_t>(text[i]));
  }
}

// The EXEC parameter block with its command tail and control blocks, and
// the program's path.
void FillExecBlock(uint16_t psp, const rtl::PString& program, const rtl::PString& parameters) {
  const uint16_t block = Resident::ExecBlock;
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::CommandTail), Resident::CommandTail);
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::CommandTail + 2), psp);
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::Fcb1), Resident::Fcb1);
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::Fcb1 + 2), psp);
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::Fcb2), Resident::Fcb2);
  pc::PokeW(psp, static_cast<uint16_t>(block + pc::ExecBlock::Fcb2 + 2), psp);

  // Leaves an empty command tail at PSP:0080, a zero length and a carriage return. The EXEC block
  // begins right behind these two bytes.
  pc::Poke(psp, Resident::DoorTail, 0);
  pc::Poke(psp, Resident::DoorTail + 1, kCarriageReturn);
  // Longer parameters than DOS passes on are written as they are.
  pc::Poke(psp, Resident::CommandTail, static_cast<uint8_t>(parameters.Length()));
  PokeString(psp, Resident::CommandTail + 1, parameters.View());
  // Not counted in the length byte. With 255 characters the tail takes 1 + 255 + 1 bytes, the 257
  // set aside for it.
  pc::Poke(psp, static_cast<uint16_t>(Resident::CommandTail + 1 + parameters.Length()),
           kCarriageReturn);
  // A longer path is cut to 81 characters to leave room for the closing zero.
  const size_t pathLength = std::min<size_t>(program.Length(), Resident::kProgramPathBytes - 1);
  PokeString(psp, Resident::ProgramPath, program.View().substr(0, pathLength));
  pc::Poke(psp, static_cast<uint16_t>(Resident::ProgramPath + pathLength), 0);

  // DOS answers in SI where it stopped parsing, so the second control block takes up the next
  // parameter: A.TXT B.TXT puts A.TXT into the first and B.TXT into the second.
  uint16_t from = Resident::CommandTail + 1;
  for (const uint16_t fcb : {Resident::Fcb1, Resident::Fcb2}) {
    for (uint16_t i = 0; i < kFcbBytes; ++i) pc::Poke(psp, static_cast<uint16_t>(fcb + i), 0);
    pc::Regs r;
    r.SetAl(kParseSkipSeparators);
    r.ds = psp;
    r.si = from;
    r.es = psp;
    r.di = fcb;
    r = DosCall(Fn::ParseFileName, r);
    from = r.si;
  }
}

// The way back into the door, pushed for the loader: the door's handles,
// vector 0 and its resident area are as they were, and the result is what
// EXEC answered or how the program ended.
void DoorReturn(pc::Regs& regs) {
  // Relies on the loader returning with DS at the PSP.
  const uint16_t psp = regs.ds;
  RestoreHandles(psp);
  pc::SetIntVec(0, pc::FarPtr{pc::PeekW(psp, Resident::SavedVector0),
                              pc::PeekW(psp, Resident::SavedVector0 + 2)});
  // What EXEC answered lies in the resident area, so both words are read before RestoreArea
  // overwrites them.
  const uint16_t ax = pc::PeekW(psp, Resident::ExecAx);
  const bool failed = pc::PeekW(psp, Resident::ExecFlags) & pc::Flag::Carry;
  RestoreArea(psp);
  // A failed EXEC with error 8 gives ExecFailed + 8. The return code is asked for only after a
  // successful EXEC, since otherwise no program has ended; it holds the exit code in the low byte
  // and the kind of ending in the high one.
  state.result = failed ? static_cast<uint16_t>(RunResult::ExecFailed + (ax & 0xFF))
                        : DosCall(Fn::ReturnCode).ax;
}

}  // namespace

void StartSwapExec() {
  state = SwapExecState();
  state.doorReturn = pc::RegisterNative(&DoorReturn);
}

// Answers 0 or the DOS error. duplicate receives a handle to the old file only on full success; on
// failure it stays kNoDuplicate and the handles opened here are closed again. An empty name
// changes nothing.
uint16_t RedirectStdHandle(const rtl::PString& name, uint16_t h, uint16_t& duplicate) {
  duplicate = kNoDuplicate;
  if (name.Empty()) return 0;
  uint16_t file = 0;
  bool opened = false;
  // Appending tries to open the file first; if that fails, it is created further down. For handle
  // 0 a leading ">" has no such meaning and stays part of the name.
  if (h != 0 && name[0] == '>') {
    pc::Regs open = WithName(name.Copy(1, rtl::PString::kMax));
    open.SetAl(pc::OpenMode::ReadWrite);
    open = DosCall(Fn::Open, open);
    if (!open.Carry()) {
      file = open.ax;
      pc::Regs seek;
      seek.SetAl(2);  // to the end
      seek.bx = file;
      seek = DosCall(Fn::Seek, seek);
      if (seek.Carry()) {
        Close(file);
        return DosErrorOf(seek);
      }
      opened = true;
    }
  }
  if (h == 0) {
    pc::Regs open = WithName(name);
    open.SetAl(pc::OpenMode::Read);
    open = DosCall(Fn::Open, open);
    if (open.Carry()) return open.ax;
    file = open.ax;
    opened = true;
  }
  if (!opened) {
    pc::Regs create = WithName(name[0] == '>' ? name.Copy(1, rtl::PString::kMax) : name);
    create.cx = 0;
    create = DosCall(Fn::Create, create);
    if (create.Carry()) return create.ax;
    file = create.ax;
  }
  pc::Regs dup;
  dup.bx = h;
  // The old file must be duplicated before the next call, which closes whatever h stands for.
  dup = DosCall(Fn::DuplicateHandle, dup);
  if (dup.Carry()) {
    Close(file);
    return dup.ax;
  }
  pc::Regs force;
  force.bx = file;
  force.cx = h;
  force = DosCall(Fn::ForceDuplicateHandle, force);
  if (force.Carry()) {
    Close(dup.ax);
    Close(file);
    return force.ax;
  }
  duplicate = dup.ax;
  // h now refers to the same open file, so the extra handle can go and its table entry is free for
  // the next redirection.
  Close(file);
  return 0;
}

uint16_t SwapExec(int32_t mode, const rtl::PString& program, const rtl::PString& parameters,
                  uint16_t environmentBytes, pc::FarPtr environment,
                  const Redirections& redirections) {
  const uint16_t psp = Psp();
  const pc::Regs version = DosCall(Fn::Version);
  const bool newDos = version.Al() > 3 || (version.Al() == 3 && version.Ah() >= 33);
  SwapControl& control = PreparedSwap();
  StoreStream store(control, pc::FarPtr{kMoveArea, rtl::DataSegment()});
  // Checked in each mode, because the loader is used even when nothing is swapped.
  if (!LoaderFits(psp)) {
    store.Release();
    return RunResult::NoLoaderRoom;
  }
  if (mode > 0 && control.method != Method::Ems && control.method != Method::Xms &&
      control.method != Method::File) {
    return RunResult::StoreNotPrepared;
  }
  if (mode <= 0) {
    // The control data is shared and may still hold values of an earlier run, so it is reset
    // before the layout is read afresh.
    control = SwapControl();
    // Chain mode walks the whole chain; a program that inherits the
    // environment needs it kept.
    ReadLayout(control, environment.IsNull() ? SwapMask::KeepEnvironment : 0);
    control.method = mode == kChainMode ? Method::Chain : Method::None;
    if (mode == kChainMode) control.startMcb = FirstMcb(control.programMcb);
  }
  // Must come before anything writes into the resident area; the failure paths below and
  // DoorReturn rely on this copy.
  SaveArea(psp);

  const uint16_t programSize = pc::PeekW(control.programMcb, pc::Mcb::Paragraphs);
  // The first 58h paragraphs stay in memory, so a block of 2000h paragraphs saves 1FA8h. The data
  // offset 0590h counts from the MCB, one paragraph below the PSP, and so means PSP:0580.
  const SwapDescriptor programBlock{control.programMcb, programSize, kProgramDataOffset,
                                    static_cast<uint16_t>(programSize - Resident::kParagraphs),
                                    control.blocks};
  if (mode > 0) {
    const uint16_t failed = SwapOut(store, control, programBlock);
    if (failed) {
      store.Release();
      RestoreArea(psp);
      return failed;
    }
    if (pc::trace::Wanted<pc::trace::Ev::SwappedOut>()) {
      pc::trace::Emit<pc::trace::Ev::SwappedOut>(StoreName(control.method),
                                                 StoreParagraphs(control));
    }
  }

  // The loader's code goes in first, because the variables set further down, from 0330h on, lie
  // inside it and would be overwritten.
  PlaceLoader(psp, control.method);
  WriteDescriptor(psp, Resident::Descriptor, programBlock);
  WriteControl(psp, control);

  // Empties the entries from 5 on, which gives the redirections below low, known places.
  PrepareHandles(psp, newDos);
  for (uint16_t h = 0; h < 3; ++h) {
    uint16_t duplicate = kNoDuplicate;
    // With handles 0 to 4 in use, the opened file takes 5 and the duplicate 6; after 5 is closed
    // again the next duplicates get 7 and 8. That stays within the entries 5 to 10 saved below.
    const uint16_t error = RedirectStdHandle(redirections.names[h], h, duplicate);
    pc::PokeW(psp, static_cast<uint16_t>(Resident::Duplicates + 2 * h), duplicate);
    if (error) {
      // Covers the handles before h; the failed one has cleaned up after itself. The duplicates
      // and the saved handle table are read from the resident area, so RestoreArea comes after
      // both.
      UndoRedirections(psp, h);
      RestoreHandles(psp);
      RestoreArea(psp);
      store.Release();
      return static_cast<uint16_t>(RunResult::BadRedirection + error);
    }
  }
  // Keeps the duplicates out of the program's sight: their entries are noted in the resident area
  // and marked unused, while the files behind them stay open.
  for (uint16_t i = 0; i < kDuplicateSlots; ++i) {
    const auto slot = static_cast<uint16_t>(pc::Psp::Handles + kFirstDuplicateSlot + i);
    pc::Poke(psp, static_cast<uint16_t>(Resident::SavedDuplicateSlots + i), pc::Peek(psp, slot));
    pc::Poke(psp, slot, pc::kUnusedHandle);
  }
  FillExecBlock(psp, program, parameters);

  // The environment and the memory the door keeps while the program runs.
  uint16_t keep = Resident::kParagraphs;
  // Segment 0 tells EXEC to pass on the parent's environment.
  uint16_t envSegment = 0;
  pc::FarPtr envSource;
  uint16_t envWords = 0;
  if (!environment.IsNull()) {
    if (mode == kNoSwap) {
      // Nothing is released in this mode, so the program can be given the environment where it
      // stands. EXEC takes a bare segment, which is why the block must begin on a paragraph.
      envSegment = static_cast<uint16_t>(environment.segment + environment.offset / 16);
    } else {
      // Here the door's memory is released, so the loader has to copy the environment to PSP:0580,
      // and the door keeps that much more. 200 bytes are 100 words or 13 paragraphs, which makes
      // keep 58h + 0Dh = 65h.
      envSource = environment;
      envWords = static_cast<uint16_t>((environmentBytes + 1) / 2);
      envSegment = static_cast<uint16_t>(psp + Resident::kParagraphs);
      keep = static_cast<uint16_t>(keep + (envWords + 7) / 8);
    }
  }
  pc::PokeW(psp, static_cast<uint16_t>(Resident::ExecBlock + pc::ExecBlock::Environment),
            envSegment);
  pc::PokeW(psp, LoaderData::EnvironmentSource, envSource.offset);
  pc::PokeW(psp, LoaderData::EnvironmentSource + 2, envSource.segment);
  pc::PokeW(psp, LoaderData::EnvironmentWords, envWords);
  pc::PokeW(psp, LoaderData::KeepParagraphs, keep);
  pc::Poke(psp, LoaderData::ReleaseMemory, mode == kNoSwap ? 0 : 1);

  // The hand-over: the door's stack, the loader's with the way back on it,
  // the divide error pointed at the IRET in the resident area.
  pc::PokeW(psp, Resident::DoorStack, rtl::DataSegment());
  pc::PokeW(psp, Resident::DoorStack + 2, 0);
  // Interrupts stay off while the loader's stack and vector 0 are being set up.
  const bool wasEnabled = pc::DisableInterrupts();
  pc::PokeW(psp, kReturnAddress, state.doorReturn.offset);
  pc::PokeW(psp, kReturnAddress + 2, state.doorReturn.segment);
  pc::PokeW(psp, Resident::LoaderStackPointer, kReturnAddress);
  const pc::FarPtr vector0 = pc::GetIntVec(0);
  pc::PokeW(psp, Resident::SavedVector0, vector0.offset);
  pc::PokeW(psp, Resident::SavedVector0 + 2, vector0.segment);
  // The old handler may lie in memory about to be released, so until DoorReturn sets the vector
  // back a divide error meets a plain IRET that stays resident.
  pc::SetIntVec(0, pc::FarPtr{Resident::DivideIret, psp});
  pc::RestoreInterrupts(wasEnabled);
  // Remains the answer if the jump comes back without having passed through DoorReturn.
  state.result = RunResult::StoreNotPrepared;
  JumpTo(psp, Resident::LoaderEntry);
  return state.result;
}

}  // namespace shell
