// The door's heap: 12,000 bytes at most, in the data segment. Blocks are
// handed out first-fit in units of 8 bytes and merged again when freed. A
// failed request ends the program with run-time error 203 unless the
// heap-error hook answers 1, in which case it returns no block.
#pragma once
#include <cstdint>
#include <vector>

#include "rtl/site.h"

namespace rtl {

constexpr uint32_t kHeapLimit = 12000;
constexpr uint16_t kHeapGranule = 8;

// Called with the size of a request that does not fit: 0 ends the program,
// 1 makes GetMem return nullptr.
using HeapErrorHook = int (*)(uint16_t size);
// The hook of a guarded allocation: every failed request returns no block.
int NoBlockOnFailure(uint16_t size);

struct FreeBlock {
  uint16_t offset;  // in the data segment
  uint16_t size;
};

struct HeapState {
  HeapErrorHook heapError = nullptr;
  std::vector<FreeBlock> freeList;  // by address, never two adjacent
};
HeapState& Heap();
// Start-up routine: the whole heap free, no hook.
void StartHeap();

// A size of 0 gives no block. The block is in machine memory (FarOf gives
// its address for DOS).
void* GetMem(uint16_t size, rtl::Site site = rtl::Site::current());
// A block that is not one GetMem gave (or is freed twice) is run-time error 204.
void FreeMem(void* block, uint16_t size, rtl::Site site = rtl::Site::current());
uint32_t MemAvail();
uint32_t MaxAvail();

}  // namespace rtl
