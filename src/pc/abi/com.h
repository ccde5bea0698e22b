// The serial ports of a PC: the UART's clock and where COM1..COM8 sit, on an
// ISA machine and for COM3 and COM4 of a PS/2.
#pragma once
#include <cstdint>

namespace pc::com {

constexpr int kPorts = 8;
constexpr uint32_t kUartClockHz = 115200;  // 1.8432 MHz / 16: the speed of divisor 1

struct Place {
  uint16_t base;
  uint8_t irq;
};
constexpr Place kIsaPlaces[kPorts] = {{0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
                                      {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
constexpr Place kPs2Places[2] = {{0x3220, 3}, {0x3228, 3}};  // COM3, COM4

}  // namespace pc::com
