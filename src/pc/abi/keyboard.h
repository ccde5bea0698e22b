// The BIOS keyboard services on int 16h: function numbers in AH.
#pragma once
#include <cstdint>

namespace pc {

namespace KeyboardFn {
constexpr uint8_t Read = 0x00;
constexpr uint8_t Check = 0x01;
constexpr uint8_t ShiftFlags = 0x02;
constexpr uint8_t StoreKey = 0x05;
constexpr uint8_t ReadExtended = 0x10;
constexpr uint8_t CheckExtended = 0x11;
constexpr uint8_t ShiftFlagsExtended = 0x12;
}  // namespace KeyboardFn

}  // namespace pc
