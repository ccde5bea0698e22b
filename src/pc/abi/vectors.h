// The interrupt numbers of the BIOS and DOS services, where a program raises
// them and where the machine installs them.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kVideoInt = 0x10;
constexpr uint8_t kEquipmentInt = 0x11;
constexpr uint8_t kMemorySizeInt = 0x12;
constexpr uint8_t kSerialInt = 0x14;  // the BIOS's, or a FOSSIL's in its place
constexpr uint8_t kSystemInt = 0x15;
constexpr uint8_t kKeyboardInt = 0x16;
constexpr uint8_t kClockInt = 0x1A;
constexpr uint8_t kUserTickInt = 0x1C;  // raised by the timer's handler on each tick
constexpr uint8_t kTerminateInt = 0x20;
constexpr uint8_t kDosInt = 0x21;
constexpr uint8_t kBreakInt = 0x23;
constexpr uint8_t kCriticalInt = 0x24;
constexpr uint8_t kMultiplexInt = 0x2F;

}  // namespace pc
