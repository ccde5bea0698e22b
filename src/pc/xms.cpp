/*
 * Gives programs in the machine extended memory through the XMS driver interface. A program finds
 * the entry point through the multiplex interrupt, then calls it with a function number in AH, and
 * Call turns registers into arguments and an error code back into registers. Each block is a host
 * buffer kept in blocks_ under its handle, and Move copies between those buffers and the machine's
 * own memory. Free memory is not stored but counted from the blocks, and a lock count above zero
 * keeps a block from being freed or resized.
 */
#include "pc/xms.h"

#include <cstring>

#include "pc/abi/vectors.h"
#include "pc/abi/xms.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr uint16_t kVersion300 = 0x0300;
constexpr uint16_t kRevision = 0x0300;
constexpr uint16_t kHmaExists = 1;
// Where a locked block is said to lie: above the first megabyte and the
// high memory area, each handle 64 MB apart.
constexpr uint32_t kLockedBase = 0x00110000;
// A size in 16-bit kilobytes stays below 64 MB, so the ranges of two handles cannot overlap:
// handle 1 is at 00110000h, handle 2 at 04110000h.
constexpr uint32_t kLockedStride = 0x04000000;

// Overwrites AX and BL, so a result in BX has to be stored after it.
void Succeed(Regs& r) {
  r.ax = kXmsSuccess;
  r.SetBl(0);
}
void Fail(Regs& r, uint8_t error) {
  r.ax = 0;
  r.SetBl(error);
}
}  // namespace

Xms::Xms(Machine& machine, uint32_t kilobytes) : machine_(machine), totalKb_(kilobytes) {
  Interrupts& ints = machine.Ints();
  entry_ = ints.RegisterNative([this](Regs& r) { Call(r); });
  // The old vector must be read before it is replaced, or Multiplex would pass unknown calls to
  // itself.
  chained_ = ints.Vector(kMultiplexInt);
  ints.SetVector(kMultiplexInt, ints.RegisterNative([this](Regs& r) { Multiplex(r); }));
}

void Xms::Multiplex(Regs& r) {
  if (r.ax == XmsMultiplex::InstallCheck) {
    r.SetAl(XmsMultiplex::Installed);
  } else if (r.ax == XmsMultiplex::EntryPoint) {
    r.es = entry_.segment;
    r.bx = entry_.offset;
  } else {
    machine_.Ints().Call(chained_, r);
  }
}

uint16_t Xms::FreeKb() const {
  uint32_t used = 0;
  for (const auto& [handle, block] : blocks_)
    used += static_cast<uint32_t>(block.bytes.size() / 1024);
  return static_cast<uint16_t>(totalKb_ - used);
}

// The free memory is one pool: any request up to all of it can be met.
uint16_t Xms::LargestFreeKb() const {
  return FreeKb();
}

XmsAnswer Xms::Allocate(uint16_t kilobytes) {
  if (blocks_.size() >= kHandles) return {XmsError::AllHandlesInUse, 0};
  // A request for 0 KB succeeds even with nothing free: it takes a handle but no memory.
  if (kilobytes > FreeKb() || (kilobytes > 0 && FreeKb() == 0)) {
    return {XmsError::AllMemoryAllocated, 0};
  }
  // The lowest unused handle from 1 up, since Region takes 0 to mean the machine's memory. With 1
  // and 3 in use it is 2.
  uint16_t handle = 1;
  while (blocks_.count(handle)) ++handle;
  blocks_[handle].bytes.assign(static_cast<size_t>(kilobytes) * 1024, 0);
  return {0, handle};
}

uint8_t Xms::Free(uint16_t handle) {
  const auto it = blocks_.find(handle);
  if (it == blocks_.end()) return XmsError::InvalidHandle;
  if (it->second.locks > 0) return XmsError::Locked;
  blocks_.erase(it);
  return 0;
}

uint8_t Xms::Reallocate(uint16_t handle, uint16_t kilobytes) {
  const auto it = blocks_.find(handle);
  if (it == blocks_.end()) return XmsError::InvalidHandle;
  if (it->second.locks > 0) return XmsError::Locked;
  const uint32_t have = static_cast<uint32_t>(it->second.bytes.size() / 1024);
  // Only the growth has to be free: going from 100 KB to 150 KB needs 50. Shrinking passes this
  // test whatever is free, and even 0 KB keeps the handle.
  if (kilobytes > have && kilobytes - have > FreeKb()) return XmsError::AllMemoryAllocated;
  it->second.bytes.resize(static_cast<size_t>(kilobytes) * 1024, 0);
  return 0;
}

// For handle 0 the offset is a far pointer with the segment in the high word: 12345678h is
// 1234:5678, linear 179B8h. For other handles blocks_.at throws when the handle is unknown, so
// Move checks both first.
uint8_t* Xms::Region(uint16_t handle, uint32_t offset, uint32_t length) {
  if (handle == 0) {
    const uint32_t linear =
        FarPtr{static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16)}.Linear();
    if (linear + length > kMemorySize) return nullptr;
    return machine_.Mem().At(linear);
  }
  Block& block = blocks_.at(handle);
  if (offset > block.bytes.size() || length > block.bytes.size() - offset) return nullptr;
  return block.bytes.data() + offset;
}

uint8_t Xms::Move(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset,
                  uint16_t destHandle, uint32_t destOffset) {
  if (sourceHandle != 0 && !blocks_.count(sourceHandle)) return XmsError::InvalidSourceHandle;
  if (destHandle != 0 && !blocks_.count(destHandle)) return XmsError::InvalidDestHandle;
  if (length % 2 != 0) return XmsError::InvalidLength;
  // Both ranges are resolved before the copy, so a failed move changes nothing; memmove allows
  // them to overlap.
  const uint8_t* from = Region(sourceHandle, sourceOffset, length);
  if (!from) return XmsError::InvalidSourceOffset;
  uint8_t* to = Region(destHandle, destOffset, length);
  if (!to) return XmsError::InvalidDestOffset;
  std::memmove(to, from, length);
  return 0;
}

void Xms::Call(Regs& r) {
  switch (r.Ah()) {
    case XmsFn::Version:
      r.ax = kVersion300;
      r.bx = kRevision;
      r.dx = kHmaExists;
      return;
    case XmsFn::RequestHma:
      return Fail(r, XmsError::HmaInUse);  // DOS lives there
    case XmsFn::ReleaseHma:
      return Fail(r, XmsError::HmaNotAllocated);
    case XmsFn::GlobalEnableA20:
    case XmsFn::GlobalDisableA20:
    case XmsFn::LocalEnableA20:
    case XmsFn::LocalDisableA20:
    case XmsFn::QueryA20:
      return Succeed(r);  // A20 stays on: DOS is high
    case XmsFn::QueryFree:
      // AX carries the answer here, so Succeed is not used; BL reports an error when nothing is
      // free.
      r.ax = LargestFreeKb();
      r.dx = FreeKb();
      r.SetBl(FreeKb() == 0 ? XmsError::AllMemoryAllocated : 0);
      return;
    case XmsFn::Allocate: {
      const XmsAnswer a = Allocate(r.dx);
      if (a.error) return Fail(r, a.error);
      Succeed(r);
      r.dx = a.value;
      return;
    }
    case XmsFn::Free: {
      const uint8_t e = Free(r.dx);
      return e ? Fail(r, e) : Succeed(r);
    }
    case XmsFn::Move: {
      Memory& mem = machine_.Mem();
      const uint32_t at = FarPtr{r.si, r.ds}.Linear();
      const uint8_t e =
          Move(mem.Read32(at + XmsMove::Length), mem.Read16(at + XmsMove::SourceHandle),
               mem.Read32(at + XmsMove::SourceOffset), mem.Read16(at + XmsMove::DestHandle),
               mem.Read32(at + XmsMove::DestOffset));
      return e ? Fail(r, e) : Succeed(r);
    }
    case XmsFn::Lock:
    case XmsFn::Unlock: {
      const auto it = blocks_.find(r.dx);
      if (it == blocks_.end()) return Fail(r, XmsError::InvalidHandle);
      uint8_t& locks = it->second.locks;
      if (r.Ah() == XmsFn::Unlock) {
        if (locks == 0) return Fail(r, XmsError::NotLocked);
        --locks;
        return Succeed(r);
      }
      if (locks == 0xFF) return Fail(r, XmsError::LockOverflow);
      ++locks;
      // For handle 2 this is 04110000h: DX gets 0411h and BX gets 0.
      const uint32_t address = kLockedBase + (r.dx - 1u) * kLockedStride;
      Succeed(r);
      r.dx = static_cast<uint16_t>(address >> 16);
      r.bx = static_cast<uint16_t>(address);
      return;
    }
    case XmsFn::HandleInfo: {
      const auto it = blocks_.find(r.dx);
      if (it == blocks_.end()) return Fail(r, XmsError::InvalidHandle);
      // BL returns the number of handles still free, so Succeed, which zeroes it, is not used.
      r.ax = kXmsSuccess;
      r.SetBh(it->second.locks);
      r.SetBl(static_cast<uint8_t>(kHandles - blocks_.size()));
      r.dx = static_cast<uint16_t>(it->second.bytes.size() / 1024);
      return;
    }
    case XmsFn::Reallocate: {
      const uint8_t e = Reallocate(r.dx, r.bx);
      return e ? Fail(r, e) : Succeed(r);
    }
    case XmsFn::RequestUmb:
      r.dx = 0;  // the largest there is
      return Fail(r, XmsError::NoUmb);
    case XmsFn::ReleaseUmb:
      return Fail(r, XmsError::InvalidUmb);
    default:
      return Fail(r, XmsError::NotImplemented);
  }
}

}  // namespace pc
