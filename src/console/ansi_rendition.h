// The SGR (select graphic rendition) steps on a DOS text attribute: bits 0
// to 2 the foreground, 3 its intensity, 4 to 6 the background, 7 blink.
#pragma once
#include <cstdint>

namespace console {

namespace ansi::Attr {
constexpr uint8_t Normal = 0x07;
constexpr uint8_t Low = 0x0F;
constexpr uint8_t High = 0xF0;
constexpr uint8_t Intensity = 0x08;
constexpr uint8_t Blink = 0x80;
}  // namespace ansi::Attr

// The flags outlive the sequence that set them: until SGR 0 (all three) or
// SGR 27 (reverse).
struct Rendition {
  bool reverse = false;
  bool bold = false;
  bool blink = false;

  // One SGR parameter applied to an attribute; the result is the new attribute.
  uint8_t Apply(uint8_t attribute, int16_t v);
};

}  // namespace console
