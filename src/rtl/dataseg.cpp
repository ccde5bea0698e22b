/*
 * Converts between offsets in the library's data segment, host pointers and segment:offset
 * addresses, all based on the PSP segment in System(), which must be set first.
 */
#include "rtl/dataseg.h"

#include "pc/native.h"
#include "rtl/system.h"

namespace rtl {

uint16_t DataSegment() {
  return static_cast<uint16_t>(System().prefixSeg + DataArea::kPspParagraphs);
}

uint8_t* DataAt(uint16_t offset) {
  return pc::AddressSpace().At(DataSegment(), offset);
}

pc::FarPtr FarOf(const void* p) {
  const auto base = reinterpret_cast<uintptr_t>(pc::AddressSpace().At(0u));
  const auto host = reinterpret_cast<uintptr_t>(p);
  if (host < base || host - base >= pc::kMemorySize) return pc::FarPtr();  // not machine memory
  const auto linear = static_cast<uint32_t>(host - base);
  const uint32_t dataStart = static_cast<uint32_t>(DataSegment()) << 4;
  // Addresses within 64K of the data segment are given on that segment, which FreeMem relies on
  // when it compares segments. Others get an offset of 0 to 15: linear 12345h becomes 1234h:0005h.
  if (linear >= dataStart && linear - dataStart <= 0xFFFF) {
    return pc::FarPtr{static_cast<uint16_t>(linear - dataStart), DataSegment()};
  }
  return pc::FarPtr{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)};
}

}  // namespace rtl
