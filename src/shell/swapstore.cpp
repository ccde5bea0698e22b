/*
 * Picks a place for the door's memory outside conventional memory and moves the bytes there and
 * back. PrepareSwap clears the shared control record, has ReadLayout walk the DOS memory chain,
 * sizes the store with StoreParagraphs and tries the stores the mode allows until one can be
 * allocated. A StoreStream then works on its own copy of that record and moves data strictly in
 * sequence, so reads must repeat the order and sizes of the writes. For a file, FinishWriting
 * closes it after the last write and Reopen must come before the first read; Release gives the
 * store up whichever kind it is.
 */
#include "shell/swapstore.h"

#include <algorithm>
#include <cstring>

#include "pc/abi/dos.h"
#include "pc/abi/ems.h"
#include "pc/abi/psp.h"
#include "pc/abi/vectors.h"
#include "pc/abi/xms.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "rtl/dataseg.h"
#include "rtl/system.h"
#include "shell/doscall.h"
#include "shell/swapmask.h"

namespace shell {

namespace {

namespace Fn = pc::DosFn;

constexpr uint8_t kEmsVersion3 = 0x30;  // the store maps pages as EMS 3.0 does
constexpr uint16_t kEmsPageParagraphs = pc::kEmsPageBytes / 16;
constexpr uint16_t kParagraphsPerKb = 1024 / 16;

// 0x8FF paragraphs are 36848 bytes, so a piece always fits the 16-bit byte count of a DOS read or
// write.
constexpr uint16_t kMaxPiece = 0x8FF;  // paragraphs in one file transfer
constexpr uint16_t kPiece = 0x800;     // 32 KB
// Put in place of a file handle once it is closed, so that Release does not close it a second
// time.
constexpr uint16_t kClosed = 0xFFFF;

SwapControl prepared;

uint16_t Psp() {
  return rtl::System().prefixSeg;
}

pc::Regs EmsCall(uint8_t function, pc::Regs r = {}) {
  r.SetAh(function);
  pc::Intr(pc::kEmsInt, r);
  return r;
}

// The XMS driver is reached by a far call to the entry point it names, not by an interrupt; AX
// comes back as its success word.
pc::Regs XmsCall(pc::FarPtr entry, uint8_t function, pc::Regs r = {}) {
  r.SetAh(function);
  pc::CallFar(entry, r);
  return r;
}

// Looks for the driver's eight-letter device name in the segment the EMS interrupt points into.
// This comes before any EMS call, as without a driver that vector may lead anywhere.
bool EmsPresent() {
  const uint16_t seg = pc::GetIntVec(pc::kEmsInt).segment;
  for (uint16_t i = 0; i < 8; ++i) {
    if (pc::Peek(seg, static_cast<uint16_t>(pc::kEmsDeviceNameOffset + i)) !=
        static_cast<uint8_t>(pc::kEmsDeviceName[i]))
      return false;
  }
  return true;
}

// Allocation is the last call that can fail, so an early return leaves no handle behind, and the
// control record is touched only on success.
bool TryEms(uint32_t total) {
  if (!EmsPresent()) return false;
  if (EmsCall(pc::EmsFn::Status).Ah() != pc::EmsStatus::Ok) return false;
  const pc::Regs version = EmsCall(pc::EmsFn::Version);
  if (version.Ah() != pc::EmsStatus::Ok || version.Al() < kEmsVersion3) return false;
  const pc::Regs frame = EmsCall(pc::EmsFn::PageFrame);
  if (frame.Ah() != pc::EmsStatus::Ok) return false;
  pc::Regs alloc;
  // Rounded up to whole pages of 1024 paragraphs: a total of 5000 gives 6023 / 1024 = 5 pages.
  alloc.bx = static_cast<uint16_t>((total + kEmsPageParagraphs - 1) / kEmsPageParagraphs);
  alloc = EmsCall(pc::EmsFn::Allocate, alloc);
  if (alloc.Ah() != pc::EmsStatus::Ok) return false;
  prepared.pageFrame = frame.bx;
  prepared.handle = alloc.dx;
  prepared.method = Method::Ems;
  return true;
}

bool TryXms(uint32_t total) {
  pc::Regs r;
  r.ax = pc::XmsMultiplex::InstallCheck;
  pc::Intr(pc::kMultiplexInt, r);
  if (r.Al() != pc::XmsMultiplex::Installed) return false;
  r = pc::Regs();
  r.ax = pc::XmsMultiplex::EntryPoint;
  pc::Intr(pc::kMultiplexInt, r);
  // FarPtr takes the offset first; the driver answers its entry point in ES:BX.
  const pc::FarPtr entry{r.bx, r.es};
  pc::Regs alloc;
  // Rounded up to whole kilobytes of 64 paragraphs: 5000 gives 5063 / 64 = 79 KB, which hold 5056.
  alloc.dx = static_cast<uint16_t>((total + kParagraphsPerKb - 1) / kParagraphsPerKb);
  alloc = XmsCall(entry, pc::XmsFn::Allocate, alloc);
  if (alloc.ax != pc::kXmsSuccess) return false;
  prepared.xmsEntry = entry;
  prepared.handle = alloc.dx;
  prepared.method = Method::Xms;
  return true;
}

void CloseAndDelete(uint16_t handle, const rtl::PString& name) {
  pc::Regs r;
  r.bx = handle;
  DosCall(Fn::Close, r);
  DosCall(Fn::Delete, WithName(name));
}

// The position goes in as CX:DX, counted from the start of the file, and the new one comes back as
// DX:AX.
bool Seek(uint16_t handle, uint32_t position, uint32_t& reached) {
  pc::Regs r;
  r.SetAl(0);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position);
  r = DosCall(Fn::Seek, r);
  reached = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  return !r.Carry();
}

bool OnNetwork(uint16_t handle) {
  pc::Regs r;
  r.SetAl(pc::DosSub::HandleIsRemote);
  r.bx = handle;
  r = DosCall(Fn::Ioctl, r);
  return !r.Carry() && (r.dx & pc::kRemoteHandle);
}

// The file's whole size written once, so that a full disk shows now.
bool Reserve(uint16_t handle, uint32_t total) {
  // Offset of the last byte: 5000 paragraphs make 80000 bytes, so one byte written at 79999
  // stretches the file to its full size. Its value does not matter, as the store's own data
  // overwrites it.
  const uint32_t last = total * 16 - 1;
  uint32_t reached = 0;
  if (!Seek(handle, last, reached) || reached != last) return false;
  pc::Regs w;
  w.bx = handle;
  w.cx = 1;
  w.ds = rtl::DataSegment();
  w.dx = ShellArea::Block;
  w = DosCall(Fn::Write, w);
  if (w.Carry() || w.ax != 1) return false;
  // Back to the start, because StoreStream never seeks and its first write lands wherever the
  // handle stands.
  return Seek(handle, 0, reached);
}

bool TryFile(uint16_t mode, const rtl::PString& swapFileName, uint32_t total) {
  pc::Regs r = WithName(swapFileName);
  // Kept because the call below replaces the registers, and the finished name has to be read from
  // where it was placed.
  const uint16_t placed = r.dx;
  r.cx = (mode & SwapMask::HiddenFile) ? pc::Attribute::Hidden : 0;
  // Made new in either case, never a file that was there: the old name rule
  // steps past names in use, and one taken since then fails the store.
  r = DosCall((mode & SwapMask::UniqueName) ? Fn::CreateUnique : Fn::CreateNew, r);
  if (r.Carry()) return false;
  const uint16_t handle = r.ax;
  rtl::PString name = NameAt(placed);  // DOS completes a unique name in place
  // Leaves room for the closing zero that the cleared swapName supplies.
  name.Truncate(kSwapNameBytes - 1);
  const bool reserve =
      !(mode & SwapMask::NoReserve) && !((mode & SwapMask::NoNetReserve) && OnNetwork(handle));
  // A file that cannot be reserved is removed again, so a failed try leaves nothing on the disk.
  if (reserve && !Reserve(handle, total)) {
    CloseAndDelete(handle, name);
    return false;
  }
  std::memset(prepared.swapName, 0, sizeof prepared.swapName);
  std::memcpy(prepared.swapName, name.View().data(), name.Length());
  prepared.handle = handle;
  prepared.method = Method::File;
  return true;
}

}  // namespace

SwapControl& PreparedSwap() {
  return prepared;
}

// Strictly greater, so at least one paragraph of the door's block is left to store and the
// subtraction in StoreParagraphs cannot wrap.
bool LoaderFits(uint16_t psp) {
  return pc::PeekW(static_cast<uint16_t>(psp - 1), pc::Mcb::Paragraphs) > Resident::kParagraphs;
}

uint16_t FirstMcb(uint16_t fallback) {
  const pc::Regs r = DosCall(Fn::ListOfLists);
  if (r.es == 0 && r.bx == 0) return fallback;
  // DOS keeps the segment of the first MCB in the word just before the list of lists. It is taken
  // only if it is marked as having a successor.
  const uint16_t mcb = pc::PeekW(r.es, static_cast<uint16_t>(r.bx - 2));
  return pc::Peek(mcb, pc::Mcb::Type) == pc::Mcb::More ? mcb : fallback;
}

void ReadLayout(SwapControl& control, uint16_t mode) {
  const uint16_t psp = Psp();
  // An MCB occupies the one paragraph in front of the block it describes.
  control.programMcb = static_cast<uint16_t>(psp - 1);
  control.environmentMcb = static_cast<uint16_t>(pc::PeekW(psp, pc::Psp::EnvironmentSegment) - 1);
  // With 0 the environment is not exempted, and if the door owns it, it is counted among the
  // further blocks.
  control.keepMcb = (mode & SwapMask::KeepEnvironment) ? control.environmentMcb : 0;
  const uint16_t first = FirstMcb(control.programMcb);
  control.startMcb = first;
  control.blocks = 0;
  bool found = false;
  // A 32-bit counter, so that a sum past FFFFh ends the walk instead of wrapping round to low
  // memory.
  for (uint32_t mcb = first; mcb <= 0xFFFF;) {
    const auto m = static_cast<uint16_t>(mcb);
    const uint8_t type = pc::Peek(m, pc::Mcb::Type);
    if (type != pc::Mcb::More && type != pc::Mcb::Last) break;
    if (pc::PeekW(m, pc::Mcb::Owner) == psp && m != control.programMcb && m != control.keepMcb) {
      if (!found) control.startMcb = m;
      found = true;
      ++control.blocks;
    }
    if (type == pc::Mcb::Last) break;
    // The next MCB follows the block directly: one at 1000h with 20h paragraphs leads to 1021h.
    mcb += pc::PeekW(m, pc::Mcb::Paragraphs) + 1u;
  }
  if (!found) control.startMcb = first;
}

uint32_t StoreParagraphs(const SwapControl& control) {
  uint32_t total = pc::PeekW(control.programMcb, pc::Mcb::Paragraphs) - Resident::kParagraphs;
  // Each further block: its descriptor, its MCB and its paragraphs.
  uint16_t mcb = control.startMcb;
  // The walk ends by count alone, so control must describe the memory chain as it stands now; the
  // tests must match those in ReadLayout.
  for (uint16_t n = 0; n < control.blocks; ++n) {
    while (pc::PeekW(mcb, pc::Mcb::Owner) != Psp() || mcb == control.programMcb ||
           mcb == control.keepMcb) {
      mcb = static_cast<uint16_t>(mcb + pc::PeekW(mcb, pc::Mcb::Paragraphs) + 1);
    }
    total += pc::PeekW(mcb, pc::Mcb::Paragraphs) + 2u;
    mcb = static_cast<uint16_t>(mcb + pc::PeekW(mcb, pc::Mcb::Paragraphs) + 1);
  }
  return total;
}

int16_t PrepareSwap(uint16_t mode, const rtl::PString& swapFileName) {
  prepared = SwapControl();
  ReadLayout(prepared, mode);
  // Must come before StoreParagraphs, which subtracts the resident area from the door's block.
  if (!LoaderFits(Psp())) return PrepareAnswer::NoLoaderRoom;
  const uint32_t total = StoreParagraphs(prepared);
  const bool xmsFirst = mode & SwapMask::XmsFirst;
  const bool ems = mode & SwapMask::Ems, xms = mode & SwapMask::Xms;
  // Mode 0007h tries EMS, XMS, then the file; with XmsFirst added, 0017h tries XMS, EMS, then the
  // file.
  if (!xmsFirst && ems && TryEms(total)) return Method::Ems;
  if (xms && TryXms(total)) return Method::Xms;
  if (xmsFirst && ems && TryEms(total)) return Method::Ems;
  if ((mode & SwapMask::File) && TryFile(mode, swapFileName, total)) return Method::File;
  return PrepareAnswer::NoStore;
}

bool EmsMap(uint16_t handle, uint16_t logicalPage) {
  pc::Regs r;
  r.SetAl(0);  // physical page 0
  r.bx = logicalPage;
  r.dx = handle;
  return EmsCall(pc::EmsFn::MapPage, r).Ah() == pc::EmsStatus::Ok;
}

void EmsFree(uint16_t handle) {
  pc::Regs r;
  r.dx = handle;
  EmsCall(pc::EmsFn::Free, r);
}

void XmsFree(pc::FarPtr entry, uint16_t handle) {
  pc::Regs r;
  r.dx = handle;
  XmsCall(entry, pc::XmsFn::Free, r);
}

bool StoreStream::WriteParagraphs(pc::FarPtr from, uint32_t paragraphs) {
  return Pieces(from, paragraphs, true);
}

bool StoreStream::ReadParagraphs(pc::FarPtr to, uint32_t paragraphs) {
  return Pieces(to, paragraphs, false);
}

// A file moves in pieces of at most 0x8FF paragraphs: the rest when it is
// no more than that, else 32 KB. The memory stores take it whole.
bool StoreStream::Pieces(pc::FarPtr at, uint32_t paragraphs, bool writing) {
  // Whole paragraphs of the offset go into the segment, so the offset stays below 16 and a piece
  // cannot run over the segment's end.
  uint16_t seg = static_cast<uint16_t>(at.segment + at.offset / 16);
  const uint16_t off = at.offset % 16;
  while (paragraphs > 0) {
    uint32_t piece = paragraphs;
    // 5000 paragraphs go to a file as 2048, 2048 and 904; 2303 would go as one piece.
    if (control_.method == Method::File && piece > kMaxPiece) piece = kPiece;
    if (!Transfer(pc::FarPtr{off, seg}, piece * 16, writing)) return false;
    seg = static_cast<uint16_t>(seg + piece);
    paragraphs -= piece;
  }
  return true;
}

bool StoreStream::Transfer(pc::FarPtr at, uint32_t bytes, bool writing) {
  switch (control_.method) {
    case Method::Ems:
      return EmsTransfer(at, bytes, writing);
    case Method::Xms:
      return XmsTransfer(at, bytes, writing);
    case Method::File:
      return FileTransfer(at, bytes, writing);
    default:
      return false;
  }
}

// Through physical page 0 only, one logical page after another.
bool StoreStream::EmsTransfer(pc::FarPtr at, uint32_t bytes, bool writing) {
  uint32_t done = 0;
  while (done < bytes) {
    // Mapping is skipped while the position stays in the same page; -1 matches none, so the first
    // transfer always maps.
    const auto page = static_cast<int>(position_ / pc::kEmsPageBytes);
    if (page != mappedPage_) {
      if (!EmsMap(control_.handle, static_cast<uint16_t>(page))) return false;
      mappedPage_ = page;
    }
    const uint32_t inPage = position_ % pc::kEmsPageBytes;
    // Cut at the page's end: 1000 bytes at position 16000 go as 384 into page 0 and 616 into page
    // 1.
    const uint32_t chunk = std::min(bytes - done, uint32_t{pc::kEmsPageBytes} - inPage);
    const pc::FarPtr frame{static_cast<uint16_t>(inPage), control_.pageFrame};
    const uint32_t linear = at.Linear() + done;
    const pc::FarPtr here{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)};
    if (writing) {
      CopyMemory(frame, here, chunk);
    } else {
      CopyMemory(here, frame, chunk);
    }
    done += chunk;
    position_ += chunk;
  }
  return true;
}

bool StoreStream::XmsTransfer(pc::FarPtr at, uint32_t bytes, bool writing) {
  const uint16_t seg = moveArea_.segment, off = moveArea_.offset;
  pc::PokeD(seg, static_cast<uint16_t>(off + pc::XmsMove::Length), bytes);
  // For handle 0, conventional memory, XMS reads the offset field as segment and offset; for a
  // real handle it is a linear position in the block.
  const uint32_t memory = (static_cast<uint32_t>(at.segment) << 16) | at.offset;
  pc::PokeW(seg, static_cast<uint16_t>(off + pc::XmsMove::SourceHandle),
            writing ? 0 : control_.handle);
  pc::PokeD(seg, static_cast<uint16_t>(off + pc::XmsMove::SourceOffset),
            writing ? memory : position_);
  pc::PokeW(seg, static_cast<uint16_t>(off + pc::XmsMove::DestHandle),
            writing ? control_.handle : 0);
  pc::PokeD(seg, static_cast<uint16_t>(off + pc::XmsMove::DestOffset),
            writing ? position_ : memory);
  pc::Regs r;
  r.ds = seg;
  r.si = off;
  r = XmsCall(control_.xmsEntry, pc::XmsFn::Move, r);
  if (r.ax != pc::kXmsSuccess) return false;
  // The position only grows, so reading a memory store back from its start takes a newly made
  // stream.
  position_ += bytes;
  return true;
}

bool StoreStream::FileTransfer(pc::FarPtr at, uint32_t bytes, bool writing) {
  pc::Regs r;
  r.bx = control_.handle;
  r.cx = static_cast<uint16_t>(bytes);
  r.ds = at.segment;
  r.dx = at.offset;
  r = DosCall(writing ? Fn::Write : Fn::Read, r);
  // DOS reports a full disk or the end of the file as a short count without carry, so the count is
  // compared too.
  if (r.Carry() || r.ax != bytes) return false;
  position_ += bytes;
  return true;
}

pc::Regs StoreStream::WithSwapName() const {
  if (nameAt_.IsNull()) return WithName(rtl::PString(control_.swapName));
  pc::Regs r;
  r.ds = nameAt_.segment;
  r.dx = nameAt_.offset;
  return r;
}

bool StoreStream::Reopen() {
  if (control_.method != Method::File) return true;
  // With write access, as DOS follows no link then: only the file the store
  // made is read back, and a link put at its name loses the store.
  pc::Regs r = WithSwapName();
  r.SetAl(pc::OpenMode::ReadWrite);
  r = DosCall(Fn::Open, r);
  if (r.Carry()) return false;
  // The new handle starts at the beginning of the file and is known to this stream's copy of the
  // control data only.
  control_.handle = r.ax;
  return true;
}

bool StoreStream::FinishWriting() {
  if (control_.method == Method::Ems) {
    pc::Regs r;
    r.SetAl(0);
    r.bx = pc::kEmsUnmapPage;
    r.dx = control_.handle;
    EmsCall(pc::EmsFn::MapPage, r);
    // Forgets the mapping, so that a later transfer maps its page again.
    mappedPage_ = -1;
    return true;
  }
  if (control_.method != Method::File) return true;
  pc::Regs r;
  r.bx = control_.handle;
  r = DosCall(Fn::Close, r);
  control_.handle = kClosed;
  return !r.Carry();
}

void StoreStream::Release() {
  switch (control_.method) {
    case Method::Ems:
      EmsFree(control_.handle);
      break;
    case Method::Xms:
      XmsFree(control_.xmsEntry, control_.handle);
      break;
    case Method::File:
      if (control_.handle != kClosed) {
        pc::Regs r;
        r.bx = control_.handle;
        DosCall(Fn::Close, r);
        control_.handle = kClosed;
      }
      // Runs even when FinishWriting has closed the file already, since the name is enough to
      // delete it.
      DosCall(Fn::Delete, WithSwapName());
      break;
    default:
      break;
  }
}

}  // namespace shell
