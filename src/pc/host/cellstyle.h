// How a text cell's attribute and the hardware cursor look on a terminal:
// the colours and renditions that stand for them, by what the terminal has.
#pragma once
#include <cstdint>

#include "pc/video.h"

namespace pc {

enum class TerminalColours { Sixteen, Eight, None };

// Colours are the PC's numbers (0 black, 1 blue, ... 7 light grey, 8-15
// bright); the terminal console translates them to its own.
struct CellStyle {
  uint8_t foreground = 7, background = 0;
  bool bold = false, blink = false, underline = false, reverse = false, invisible = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// monochrome: the attribute is a monochrome adapter's (underline, reverse,
// invisible) rather than colours.
CellStyle StyleOf(uint8_t attribute, bool monochrome, TerminalColours colours);

enum class CursorLook { Hidden, Underline, Block };
CursorLook LookOf(const CursorState& cursor);

// The terminal's colour number for a PC colour (ANSI order: red before blue).
int TerminalColour(uint8_t pcColour);

}  // namespace pc
