#include "shell/doscall.h"

#include <algorithm>
#include <cstring>

#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"

namespace shell {

namespace {}

pc::Regs DosCall(uint8_t function, pc::Regs r) {
  r.SetAh(function);
  pc::Intr(pc::kDosInt, r);
  return r;
}

uint16_t DosErrorOf(const pc::Regs& r) {
  return r.Carry() ? r.ax : 0;
}

uint16_t PlaceName(const rtl::PString& name, int slot) {
  const auto offset = static_cast<uint16_t>(rtl::DataArea::Path + slot * rtl::DataArea::PathSize);
  // One byte is kept for the closing zero, so a longer name is cut.
  const size_t length = std::min<size_t>(name.Length(), rtl::DataArea::PathSize - 1);
  uint8_t* dst = rtl::DataAt(offset);
  std::memcpy(dst, name.View().data(), length);
  dst[length] = 0;
  return offset;
}

pc::Regs WithName(const rtl::PString& name) {
  pc::Regs r;
  r.ds = rtl::DataSegment();
  r.dx = PlaceName(name);
  return r;
}

rtl::PString NameAt(uint16_t offset) {
  rtl::PString name;
  for (const uint8_t* c = rtl::DataAt(offset); *c && name.Length() < rtl::PString::kMax; ++c) {
    name.Append(*c);
  }
  return name;
}

}  // namespace shell
