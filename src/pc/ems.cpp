/*
 * Answers int 67h: Int67 picks the operation from AH, reads its arguments from the caller's
 * registers and puts the status back in AH. Three tables must agree: used_ marks the taken pages,
 * handles_ lists them per handle, and mapped_ says which page each window of the frame shows. The
 * frame is ordinary machine memory, so a window is a copy: Map saves the old page through
 * StoreWindow before LoadWindow brings in the new one.
 */
#include "pc/ems.h"

#include <algorithm>
#include <cstring>

#include "pc/abi/ems.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {
// The manager's device header sits in the ROM area below the native
// handlers, so that int 67h can point into its segment.
constexpr uint16_t kDeviceSegment = 0xF0E0;
constexpr uint16_t kCharacterDevice = 0x8000;
constexpr uint16_t kIoctlSupported = 0x4000;
constexpr uint8_t kVersion40 = 0x40;
}  // namespace

// A size that is no multiple of 16 rounds down: 1000 KB gives 62 pages.
Ems::Ems(Machine& machine, uint32_t kilobytes)
    : machine_(machine),
      pages_(std::make_unique_for_overwrite<std::array<uint8_t, 16384>[]>(kilobytes / 16)),
      used_(kilobytes / 16, false) {
  Memory& mem = machine.Mem();
  const uint32_t header = FarPtr{0, kDeviceSegment}.Linear();
  mem.Write32(header, 0xFFFFFFFF);
  mem.Write16(header + 4, kCharacterDevice | kIoctlSupported);
  for (uint16_t i = 0; i < 8; ++i) {
    mem.Write8(header + kEmsDeviceNameOffset + i, static_cast<uint8_t>(kEmsDeviceName[i]));
  }
  Interrupts& ints = machine.Ints();
  const FarPtr native = ints.RegisterNative([this](Regs& r) { Int67(r); });
  // The same handler, addressed from the header's segment.
  ints.SetVector(kEmsInt, FarPtr{static_cast<uint16_t>(native.Linear() - header), kDeviceSegment});
}

uint16_t Ems::FreePages() const {
  return static_cast<uint16_t>(std::count(used_.begin(), used_.end(), false));
}

EmsAnswer Ems::Allocate(uint16_t pages) {
  if (pages == 0) return {EmsStatus::ZeroPages, 0};
  // Tested before the free count, so the two refusals stay distinct: of 64 pages with 10 free,
  // asking for 65 fails here and asking for 20 on the next line.
  if (pages > TotalPages()) return {EmsStatus::MorePagesThanExist, 0};
  if (pages > FreePages()) return {EmsStatus::MorePagesThanFree, 0};
  // The lowest free number is reused. With 1 to 255 all taken the search stops at 256, which is
  // refused before any table changes.
  uint16_t handle = 1;  // handle 0 is the operating system's
  while (handles_.count(handle)) ++handle;
  if (handle > kHandles) return {EmsStatus::NoMoreHandles, 0};
  std::vector<uint16_t>& list = handles_[handle];
  // The free count was checked above, so p stays inside used_. Pages need not adjoin: with 0 and 2
  // taken, a request for two gets 1 and 3.
  for (uint16_t p = 0; list.size() < pages; ++p) {
    if (used_[p]) continue;
    used_[p] = true;
    pages_[p].fill(0);
    list.push_back(p);
  }
  return {EmsStatus::Ok, handle};
}

uint8_t* Ems::Window(int physical) {
  return machine_.Mem().At(kFrameSegment, static_cast<uint16_t>(physical * kEmsPageBytes));
}

void Ems::StoreWindow(int physical) {
  if (mapped_[physical])
    std::memcpy(pages_[*mapped_[physical]].data(), Window(physical), kEmsPageBytes);
}

void Ems::LoadWindow(int physical) {
  if (mapped_[physical])
    std::memcpy(Window(physical), pages_[*mapped_[physical]].data(), kEmsPageBytes);
}

uint8_t Ems::Map(uint8_t physical, uint16_t logical, uint16_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return EmsStatus::InvalidHandle;
  if (physical >= kPhysicalPages) return EmsStatus::PhysicalPageOutOfRange;
  if (logical != kEmsUnmapPage && logical >= it->second.size()) {
    return EmsStatus::LogicalPageOutOfRange;
  }
  // Must run while mapped_ still names the old page. The checks above come first, so a refused
  // call leaves the window as it was.
  StoreWindow(physical);
  mapped_[physical].reset();
  if (logical != kEmsUnmapPage) {
    mapped_[physical] = it->second[logical];
    LoadWindow(physical);
  }
  return EmsStatus::Ok;
}

uint8_t Ems::Free(uint16_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return EmsStatus::InvalidHandle;
  for (uint16_t p : it->second) {
    used_[p] = false;
    // The window is dropped without storing: left mapped, the next Map here would copy stale bytes
    // into a page that may by then belong to another handle.
    for (auto& window : mapped_) {
      if (window == p) window.reset();
    }
  }
  handles_.erase(it);
  return EmsStatus::Ok;
}

EmsAnswer Ems::HandlePages(uint16_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {EmsStatus::InvalidHandle, 0};
  return {EmsStatus::Ok, static_cast<uint16_t>(it->second.size())};
}

void Ems::Int67(Regs& r) {
  uint8_t status = EmsStatus::Ok;
  switch (r.Ah()) {
    case EmsFn::Status:
      break;
    case EmsFn::PageFrame:
      r.bx = kFrameSegment;
      break;
    case EmsFn::PageCounts:
      r.bx = FreePages();
      r.dx = TotalPages();
      break;
    case EmsFn::Allocate: {
      const EmsAnswer a = Allocate(r.bx);
      status = a.status;
      if (status == EmsStatus::Ok) r.dx = a.value;
      break;
    }
    case EmsFn::MapPage:
      status = Map(r.Al(), r.bx, r.dx);
      break;
    case EmsFn::Free:
      status = Free(r.dx);
      break;
    case EmsFn::Version:
      r.SetAl(kVersion40);
      break;
    case EmsFn::HandleCount:
      r.bx = static_cast<uint16_t>(OpenHandles() + 1);  // with the operating system's
      break;
    case EmsFn::HandlePages: {
      const EmsAnswer a = HandlePages(r.dx);
      status = a.status;
      if (status == EmsStatus::Ok) r.bx = a.value;
      break;
    }
    default:
      status = EmsStatus::UnknownFunction;
      break;
  }
  r.SetAh(status);
}

}  // namespace pc
