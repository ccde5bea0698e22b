/*
 * Gives C++ handlers far addresses in the ROM segment and finds the handler again from such an
 * address. Hardware and software interrupts share one path: DeliverAll gets a vector number from
 * the controller, Raise looks up its far pointer in the table, and Call turns that into an index
 * into natives_.
 */
#include "pc/interrupts.h"

#include "pc/trace_events.h"

namespace pc {

namespace {
// Native handlers sit 4 bytes apart from F000:1000, well below the BIOS
// entry points and the model byte at F000:FFFE.
constexpr uint16_t kFirstNativeOffset = 0x1000;
constexpr uint16_t kNativeStride = 4;
constexpr uint8_t kIret = 0xCF;
}  // namespace

Interrupts::Interrupts(Memory& memory) : memory_(memory), table_(memory.At(0)) {}

FarPtr Interrupts::RegisterNative(NativeHandler handler) {
  const auto index = static_cast<uint16_t>(natives_.size());
  natives_.push_back(std::make_unique<NativeHandler>(std::move(handler)));
  // The fourth handler, index 3, gets offset 1000h + 3 * 4 = 100Ch.
  FarPtr address{static_cast<uint16_t>(kFirstNativeOffset + index * kNativeStride), kRomSegment};
  memory_.Write8(address.Linear(), kIret);
  return address;
}

FarPtr Interrupts::Vector(uint8_t number) const {
  const uint8_t* at = table_ + number * 4u;
  return FarPtr{static_cast<uint16_t>(at[0] | at[1] << 8),
                static_cast<uint16_t>(at[2] | at[3] << 8)};
}

void Interrupts::SetVector(uint8_t number, FarPtr address) {
  const uint32_t at = number * 4u;
  memory_.Write16(at, address.offset);
  memory_.Write16(at + 2, address.segment);
}

void Interrupts::Raise(uint8_t number, Regs& regs) {
  Call(Vector(number), regs);
}

void Interrupts::Call(FarPtr address, Regs& regs) {
  // The CPU goes where the address leads, whichever segment names it.
  const uint32_t first = FarPtr{kFirstNativeOffset, kRomSegment}.Linear();
  // Checked before the unsigned subtraction, which would wrap. F000:100C and F100:000C both give
  // delta 12 and so index 3; an address between two strides runs nothing.
  if (address.Linear() < first) return;
  const uint32_t delta = address.Linear() - first;
  if (delta % kNativeStride != 0) return;
  const uint32_t index = delta / kNativeStride;
  if (index >= natives_.size()) return;
  (*natives_[index])(regs);
}

bool Interrupts::DeliverAll() {
  bool delivered = false;
  while (enabled_ && controller_ && controller_->Requesting()) {
    const uint8_t vector = controller_->Acknowledge();
    trace::Emit<trace::Ev::IrqDelivered>(vector);
    // With the flag off, a Deliver call from inside the handler returns false instead of nesting.
    enabled_ = false;
    Regs regs;
    Raise(vector, regs);
    enabled_ = true;
    delivered = true;
  }
  return delivered;
}

}  // namespace pc
