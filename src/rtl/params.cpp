#include "rtl/params.h"

#include "pc/abi/dos.h"
#include "pc/abi/psp.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/system.h"

namespace rtl {

namespace {
constexpr uint8_t kSeparatorMax = ' ';
constexpr uint8_t kMaxTail = 127;  // the tail's room in the PSP after its length byte
constexpr uint8_t kFirstDosWithPath = 3;

uint8_t DosMajorVersion() {
  pc::Regs r;
  r.SetAh(pc::DosFn::Version);
  pc::Intr(pc::kDosInt, r);
  return r.Al();
}

uint8_t TailLength() {
  const uint8_t length = pc::Peek(System().prefixSeg, pc::Psp::CommandTail);
  return length > kMaxTail ? kMaxTail : length;
}

uint8_t TailAt(uint8_t i) {
  return pc::Peek(System().prefixSeg, static_cast<uint16_t>(pc::Psp::CommandTail + 1 + i));
}

// Walks the tail's parameters in order; visit returns false to stop.
template <typename Visit>
void EachParameter(Visit visit) {
  const uint8_t length = TailLength();
  uint8_t i = 0;
  for (uint16_t n = 1;; ++n) {
    while (i < length && TailAt(i) <= kSeparatorMax) ++i;
    if (i == length) return;
    const uint8_t start = i;
    while (i < length && TailAt(i) > kSeparatorMax) ++i;
    if (!visit(n, start, i)) return;
  }
}

// The program's path behind the environment's closing empty entry and the
// word that counts the strings following it.
PString ProgramPath() {
  const uint16_t psp = System().prefixSeg;
  if (DosMajorVersion() < kFirstDosWithPath) return PString();
  const uint16_t env = pc::PeekW(psp, pc::Psp::EnvironmentSegment);
  uint32_t at = 0;
  while (at < pc::kMaxEnvironmentVariables && pc::Peek(env, static_cast<uint16_t>(at)) != 0) {
    while (at < pc::kMaxEnvironmentVariables && pc::Peek(env, static_cast<uint16_t>(at)) != 0) ++at;
    ++at;
  }
  at += 3;  // the empty entry's zero and the count word
  PString path;
  for (uint8_t c;
       path.Length() < PString::kMax && (c = pc::Peek(env, static_cast<uint16_t>(at))) != 0; ++at) {
    path.Append(c);
  }
  return path;
}
}  // namespace

uint16_t ParamCount() {
  uint16_t count = 0;
  EachParameter([&](uint16_t n, uint8_t, uint8_t) {
    count = n;
    return true;
  });
  return count;
}

PString ParamStr(uint16_t index) {
  if (index == 0) return ProgramPath();
  PString result;
  EachParameter([&](uint16_t n, uint8_t start, uint8_t end) {
    if (n < index) return true;
    for (uint8_t i = start; i < end; ++i) result.Append(TailAt(i));
    return false;
  });
  return result;
}

}  // namespace rtl
