// The two 8259A interrupt controllers of an AT: their ports, the end of
// interrupt command and where the BIOS puts their vectors.
#pragma once
#include <cstdint>

namespace pc::pic {

constexpr uint16_t kMasterPort = 0x20;
constexpr uint16_t kSlavePort = 0xA0;
constexpr uint16_t kMasterMaskPort = kMasterPort + 1;
constexpr uint16_t kSlaveMaskPort = kSlavePort + 1;
constexpr uint8_t kCascadeIrq = 2;  // the slave's line on the master

// Command words.
namespace Icw1 {
constexpr uint8_t NeedIcw4 = 0x01;
constexpr uint8_t Single = 0x02;
constexpr uint8_t LevelTriggered = 0x08;
constexpr uint8_t Init = 0x10;
}  // namespace Icw1
namespace Icw4 {
constexpr uint8_t AutoEoi = 0x02;
}
namespace Ocw2 {
constexpr uint8_t Level = 0x07;
constexpr uint8_t Eoi = 0x20;
constexpr uint8_t Specific = 0x40;
constexpr uint8_t Rotate = 0x80;
}  // namespace Ocw2
namespace Ocw3 {
constexpr uint8_t Marker = 0x08;  // with bit 4 clear: OCW3, not OCW2
constexpr uint8_t ReadRegister = 0x02;
constexpr uint8_t ReadIsr = 0x01;
constexpr uint8_t Poll = 0x04;
// Special mask mode changes only with ESMM set, to the value of SMM.
constexpr uint8_t SpecialMask = 0x20;
constexpr uint8_t ChangeSpecialMask = 0x40;
}  // namespace Ocw3
constexpr uint8_t kNonSpecificEoi = Ocw2::Eoi;

// The interrupt vector of IRQ 0..15: 08h..0Fh on the master, 70h..77h on
// the slave.
constexpr uint8_t VectorOfIrq(uint8_t irq) {
  return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
}

// The IRQ whose vector that is (a vector given for a port, as 08h..0Fh or 70h..77h).
constexpr uint8_t IrqOfVector(uint8_t vector) {
  return static_cast<uint8_t>(vector <= 0x0F ? vector - 0x08 : vector - 0x70 + 8);
}

constexpr uint16_t MaskPortOfIrq(uint8_t irq) {
  return irq < 8 ? kMasterMaskPort : kSlaveMaskPort;
}

}  // namespace pc::pic
