#include "console/ansi_rendition.h"

#include <array>

namespace console {

namespace {

namespace Sgr {
constexpr int16_t Reset = 0;
constexpr int16_t Bold = 1;
constexpr int16_t Underline = 4;  // shown as bold
constexpr int16_t SlowBlink = 5;
constexpr int16_t FastBlink = 6;
constexpr int16_t Reverse = 7;
constexpr int16_t Conceal = 8;
constexpr int16_t ReverseOff = 27;
constexpr int16_t Foreground = 30;
constexpr int16_t Background = 40;
}  // namespace Sgr

namespace Attr = ansi::Attr;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// as DOS colour numbers.
constexpr std::array<uint8_t, 8> kDosColor = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t SwapHalves(uint8_t a) {
  return static_cast<uint8_t>((a << 4) | (a >> 4));
}

}  // namespace

// Reverse video is kept in the attribute itself: undone before each step and
// applied again after it.
uint8_t Rendition::Apply(uint8_t attribute, int16_t v) {
  uint8_t a = reverse ? SwapHalves(attribute) : attribute;
  const uint8_t low = a & Attr::Low, high = a & Attr::High;
  switch (v) {
    case Sgr::Reset:
      a = Attr::Normal;
      reverse = bold = blink = false;
      break;
    case Sgr::Bold:
    case Sgr::Underline:
      bold = true;
      break;
    case Sgr::SlowBlink:
    case Sgr::FastBlink:
      blink = true;
      break;
    case Sgr::Reverse:
      reverse = true;
      break;
    case Sgr::Conceal:
      a = 0x00;
      break;
    case Sgr::ReverseOff:
      reverse = false;
      break;
    default:
      if (v >= Sgr::Foreground && v < Sgr::Foreground + 8) {
        a = static_cast<uint8_t>(high + kDosColor[v - Sgr::Foreground]);
      } else if (v >= Sgr::Background && v < Sgr::Background + 8) {
        a = static_cast<uint8_t>(low + 16 * kDosColor[v - Sgr::Background]);
      }
      break;
  }
  if (reverse) a = SwapHalves(a);
  if (bold) a |= Attr::Intensity;
  if (blink) a |= Attr::Blink;
  return a;
}

}  // namespace console
