#include "rtl/heap.h"

#include <algorithm>

#include "rtl/dataseg.h"
#include "rtl/system.h"

namespace rtl {

namespace {
constexpr uint8_t kHeapOverflow = 203;
constexpr uint8_t kBadPointer = 204;
constexpr int kHookReturnsNil = 1;

HeapState state;
static_assert(DataArea::Heap + kHeapLimit <= DataArea::EventWaitFlag);

// 13 becomes (13 + 7) / 8 * 8 = 16, and 16 stays 16. The 32-bit result keeps sizes near 65535 from
// wrapping to 0.
uint32_t RoundUp(uint32_t size) {
  return (size + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
}
}  // namespace

int NoBlockOnFailure(uint16_t) {
  return kHookReturnsNil;
}

HeapState& Heap() {
  return state;
}

void StartHeap() {
  state = HeapState();
  state.freeList.push_back({DataArea::Heap, static_cast<uint16_t>(kHeapLimit)});
}

void* GetMem(uint16_t size, rtl::Site site) {
  if (size == 0) return nullptr;
  const uint32_t need = RoundUp(size);
  auto fit = std::find_if(state.freeList.begin(), state.freeList.end(),
                          [&](const FreeBlock& b) { return b.size >= need; });
  if (fit == state.freeList.end()) {
    // The hook sees the size as requested, before rounding. With no hook, or any answer but 1, the
    // request is a run-time error.
    if (state.heapError && state.heapError(size) == kHookReturnsNil) return nullptr;
    RunError(kHeapOverflow, site);
  }
  const uint16_t offset = fit->offset;
  fit->offset = static_cast<uint16_t>(fit->offset + need);
  fit->size = static_cast<uint16_t>(fit->size - need);
  if (fit->size == 0) state.freeList.erase(fit);
  return DataAt(offset);
}

void FreeMem(void* block, uint16_t size, rtl::Site site) {
  if (!block || size == 0) return;
  const pc::FarPtr at = FarOf(block);
  const uint32_t need = RoundUp(size);
  // The block must lie wholly inside the heap and start on a multiple of 8 bytes from the heap's
  // start, as the ones GetMem cuts do.
  const bool inHeap = at.segment == DataSegment() && at.offset >= DataArea::Heap &&
                      at.offset + need <= DataArea::Heap + kHeapLimit &&
                      (at.offset - DataArea::Heap) % kHeapGranule == 0;
  if (!inHeap) RunError(kBadPointer, site);
  // The first free range above the block. One that starts at the same offset therefore counts as
  // the previous range, and a block freed twice shows up as overlapping it.
  auto next = std::find_if(state.freeList.begin(), state.freeList.end(),
                           [&](const FreeBlock& b) { return b.offset > at.offset; });
  const bool overlapsNext = next != state.freeList.end() && at.offset + need > next->offset;
  const bool overlapsPrev =
      next != state.freeList.begin() && std::prev(next)->offset + std::prev(next)->size > at.offset;
  if (overlapsNext || overlapsPrev) RunError(kBadPointer, site);

  auto freed = state.freeList.insert(next, {at.offset, static_cast<uint16_t>(need)});
  // The range behind is joined first, since erasing it leaves freed valid for the join in front.
  // Freeing 8 bytes at 2108h between free ranges of 8 at 2100h and 16 at 2110h gives 24 at 2108h,
  // then 32 at 2100h.
  auto following = std::next(freed);
  if (following != state.freeList.end() && freed->offset + freed->size == following->offset) {
    freed->size = static_cast<uint16_t>(freed->size + following->size);
    state.freeList.erase(following);
  }
  if (freed != state.freeList.begin()) {
    auto before = std::prev(freed);
    if (before->offset + before->size == freed->offset) {
      before->size = static_cast<uint16_t>(before->size + freed->size);
      state.freeList.erase(freed);
    }
  }
}

uint32_t MemAvail() {
  uint32_t total = 0;
  for (const FreeBlock& b : state.freeList) total += b.size;
  return total;
}

// The largest single request that can be met now; after scattered frees it can be well below
// MemAvail.
uint32_t MaxAvail() {
  uint32_t largest = 0;
  for (const FreeBlock& b : state.freeList) largest = std::max<uint32_t>(largest, b.size);
  return largest;
}

}  // namespace rtl
