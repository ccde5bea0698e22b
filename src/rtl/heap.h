// The door's heap: 12,000 bytes at most. A failed request ends the program
// with run-time error 203 unless the heap-error hook answers 1, in which case
// it returns no block.
#pragma once
#include <cstdint>

namespace rtl {

constexpr uint32_t kHeapLimit = 12000;

// Called with the size of a request that does not fit: 0 ends the program,
// 1 makes GetMem return nullptr.
using HeapErrorHook = int (*)(uint16_t size);

struct HeapState {
  HeapErrorHook heapError = nullptr;
};
HeapState& Heap();
void StartHeap();

void* GetMem(uint16_t size);
void FreeMem(void* block, uint16_t size);
uint32_t MemAvail();
uint32_t MaxAvail();

}  // namespace rtl
