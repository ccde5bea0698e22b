// The BIOS keyboard: its services on int 16h (function numbers in AH), and
// its flag bytes in the BIOS data area, as the keyboard interrupt keeps them
// and programs read them.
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

// Bits of 0040:0017.
namespace ShiftBit {
constexpr uint8_t RightShift = 0x01;
constexpr uint8_t LeftShift = 0x02;
constexpr uint8_t Ctrl = 0x04;
constexpr uint8_t Alt = 0x08;
}  // namespace ShiftBit

// Bits of 0040:0018.
namespace Flags2 {
constexpr uint8_t LeftCtrl = 0x01;
constexpr uint8_t LeftAlt = 0x02;
constexpr uint8_t SysReqDown = 0x04;
constexpr uint8_t ScrollDown = 0x10;
constexpr uint8_t NumDown = 0x20;
constexpr uint8_t CapsDown = 0x40;
}  // namespace Flags2

// Bits of 0040:0096.
namespace Flags3 {
constexpr uint8_t RightCtrl = 0x04;
constexpr uint8_t RightAlt = 0x08;
constexpr uint8_t EnhancedKeyboard = 0x10;
}  // namespace Flags3

}  // namespace pc
