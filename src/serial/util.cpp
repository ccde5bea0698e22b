#include "serial/util.h"

#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/heap.h"

namespace serial {

namespace {
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kModelByte = 0xFFFE;
constexpr uint8_t kModelAt = 0xFC;
constexpr uint8_t kSubmodelNotPs2 = 0x80;
}  // namespace

void StartSerialUtilities() {
  rtl::Heap().heapError = &rtl::NoBlockOnFailure;
}

bool AllocBlock(void*& block, uint16_t size) {
  block = rtl::GetMem(size);
  return block != nullptr;
}

void FreeBlock(void*& block, uint16_t size) {
  if (!block) return;
  rtl::FreeMem(block, size);
  block = nullptr;
}

bool InRange(uint16_t value, uint16_t low, uint16_t high) {
  return low <= value && value <= high;
}

rtl::PString HexWord(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  rtl::PString text;
  for (int shift = 12; shift >= 0; shift -= 4) text.Append(kDigits[(value >> shift) & 0xF]);
  return text;
}

bool IsPS2() {
  if (pc::Peek(kRomSegment, kModelByte) > kModelAt) return false;
  pc::Regs r;
  r.SetAh(pc::SystemFn::SystemConfiguration);
  r.es = 0;
  r.bx = 0;
  pc::Intr(pc::kSystemInt, r);
  if ((r.es == 0 && r.bx == 0) || r.Carry()) return false;
  const uint8_t model = pc::Peek(r.es, static_cast<uint16_t>(r.bx + 2));
  const uint8_t submodel = pc::Peek(r.es, static_cast<uint16_t>(r.bx + 3));
  if (submodel & kSubmodelNotPs2) return false;
  return model < kModelAt || (model == kModelAt && submodel > 3);
}

}  // namespace serial
