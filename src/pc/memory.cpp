/*
 * Backs the whole address space with one anonymous private mapping, made in the constructor and
 * unmapped in the destructor.
 */
#include "pc/memory.h"

#include <sys/mman.h>

#include <new>

namespace pc {

Memory::Memory() {
  void* pages =
      ::mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<uint8_t*>(pages);
}

Memory::~Memory() {
  ::munmap(bytes_, kMemorySize);
}

}  // namespace pc
