// The BIOS video services on int 10h: function numbers and their
// subfunctions.
#pragma once
#include <cstdint>

namespace pc {

// AH of a call.
namespace VideoFn {
constexpr uint8_t SetMode = 0x00;
constexpr uint8_t SetCursorShape = 0x01;
constexpr uint8_t SetCursorPosition = 0x02;
constexpr uint8_t GetCursor = 0x03;
constexpr uint8_t SelectPage = 0x05;
constexpr uint8_t ScrollUp = 0x06;
constexpr uint8_t ScrollDown = 0x07;
constexpr uint8_t ReadCell = 0x08;
constexpr uint8_t WriteCell = 0x09;
constexpr uint8_t WriteChar = 0x0A;
constexpr uint8_t Teletype = 0x0E;
constexpr uint8_t GetMode = 0x0F;
constexpr uint8_t Font = 0x11;
constexpr uint8_t AlternateSelect = 0x12;
constexpr uint8_t DisplayCombination = 0x1A;
constexpr uint8_t ModeNoClearBit = 0x80;
}  // namespace VideoFn

// AL of AH=11h.
namespace FontFn {
constexpr uint8_t Load8x14 = 0x11;
constexpr uint8_t Load8x8 = 0x12;
constexpr uint8_t Load8x16 = 0x14;
constexpr uint8_t Info = 0x30;
}  // namespace FontFn

// BL of AH=12h.
namespace AltSelect {
constexpr uint8_t EgaInfo = 0x10;
constexpr uint8_t ScanLines = 0x30;
constexpr uint8_t Supported = 0x12;  // AL on return
}  // namespace AltSelect

// AL of AH=1Ah, the display combination code.
namespace Dcc {
constexpr uint8_t Read = 0x00;
constexpr uint8_t Write = 0x01;
constexpr uint8_t Supported = 0x1A;  // AL on return
constexpr uint8_t VgaColor = 0x08;
}  // namespace Dcc

}  // namespace pc
