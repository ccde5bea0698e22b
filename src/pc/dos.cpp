// Placeholder until DOS lands.
#include "pc/dos.h"

namespace pc {
Dos::Dos(Machine&) {}
Dos::~Dos() = default;
uint16_t Dos::PspSegment() const { return 0; }
}  // namespace pc
