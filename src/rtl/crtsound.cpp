// The speaker (PIT channel 2 gated through port 61h) and the delay.
#include <algorithm>

#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/crt.h"

namespace rtl::crt {

namespace {
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint16_t kSystemControl = 0x61;
constexpr uint8_t kSpeakerGate = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint32_t kPitHz = 1193182;

}  // namespace

void Sound(uint16_t hz) {
  if (hz == 0) {
    NoSound();
    return;
  }
  const uint32_t divisor = std::min<uint32_t>(kPitHz / hz, 0xFFFF);
  pc::PortOut(kPitControl, kChannel2SquareWave);
  pc::PortOut(kPitChannel2, static_cast<uint8_t>(divisor));
  pc::PortOut(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
  pc::PortOut(kSystemControl, pc::PortIn(kSystemControl) | kSpeakerGate | kSpeakerData);
}

void NoSound() {
  pc::PortOut(kSystemControl, pc::PortIn(kSystemControl) & ~(kSpeakerGate | kSpeakerData));
}

void Delay(uint16_t ms) {
  // The BIOS's wait gives the processor away, as the multitasker's idle call
  // does, but wakes at the end of the delay.
  const uint32_t us = uint32_t{ms} * 1000;
  pc::Regs r;
  r.SetAh(pc::SystemFn::Wait);
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  pc::Intr(pc::kSystemInt, r);
}

}  // namespace rtl::crt
